/*
 * Compares the keyword file with a remembered snapshot of its existence, time and size.
 * Notifications from the file or its folder only start the timer; its timeout runs look(), which
 * emits changed() when the snapshot differs.
 */
#include "keywordfilewatcher.h"

#include "alertslog.h"

#include <QFileInfo>

namespace tarvic {

KeywordFileWatcher::KeywordFileWatcher(const QString &keywordXmlPath, QObject *parent)
    : QObject(parent)
    , m_path(QFileInfo(keywordXmlPath).absoluteFilePath())
{
    const QFileInfo info(m_path);
    m_existed = info.isFile();
    m_modified = m_existed ? info.lastModified() : QDateTime();
    // -1 tells a missing file from an empty one, whose size is 0.
    m_size = m_existed ? info.size() : -1;

    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &KeywordFileWatcher::look);
    // Starting a running timer restarts it, so look() waits until 250 ms have passed without a
    // notification.
    const auto settle = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, settle);
    if (!m_watcher.addPath(info.absolutePath()))
        qCWarning(lcAlerts) << "keyword list not followed on screen: cannot watch" << info.absolutePath();
    if (m_existed)
        m_watcher.addPath(m_path);
}

void KeywordFileWatcher::look()
{
    const QFileInfo info(m_path);
    const bool exists = info.isFile();
    const QDateTime modified = exists ? info.lastModified() : QDateTime();
    const qint64 size = exists ? info.size() : -1;
    // A file that was replaced is a new one for the watcher.
    if (exists && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
    // The watch is renewed before this return, so it also survives a replacement with equal time
    // and size.
    if (exists == m_existed && modified == m_modified && size == m_size)
        return;
    m_existed = exists;
    m_modified = modified;
    m_size = size;
    emit changed();
}

} // namespace tarvic
