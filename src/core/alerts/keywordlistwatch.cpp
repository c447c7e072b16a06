/*
 * Shares one lazily loaded matcher per keyword file. forFile() finds or creates the watch under a
 * process-wide lock, and current() reloads under the watch's own lock when the file differs from
 * what was last loaded.
 */
#include "keywordlistwatch.h"

#include "alertslog.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace tarvic {

KeywordListWatch::KeywordListWatch(QString keywordXmlPath) : m_path(std::move(keywordXmlPath)) {}

std::shared_ptr<KeywordListWatch> KeywordListWatch::forFile(const QString &keywordXmlPath)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<KeywordListWatch>> watches;
    const QString key = QFileInfo(keywordXmlPath).absoluteFilePath();
    std::lock_guard lock(mutex);
    auto &watch = watches[key];
    if (!watch)
        watch = std::make_shared<KeywordListWatch>(key);
    return watch;
}

KeywordMatcher KeywordListWatch::current()
{
    // Read before the matcher is built: if the file changes in between, the older values are
    // stored and the next call loads again.
    const QFileInfo info(m_path);
    const bool exists = info.isFile();
    const QDateTime modified = exists ? info.lastModified() : QDateTime();
    const qint64 size = exists ? info.size() : -1;

    QMutexLocker lock(&m_mutex);
    // A missing file equals the initial field values, so m_loaded is what forces the first load.
    if (m_loaded && exists == m_existed && modified == m_modified && size == m_size)
        return m_matcher;
    if (m_loaded)
        qCInfo(lcAlerts) << "keyword list" << m_path << "changed; alerts now follow it";
    m_matcher = KeywordMatcher::fromKeywordFile(m_path);
    m_loaded = true;
    m_existed = exists;
    m_modified = modified;
    m_size = size;
    return m_matcher;
}

} // namespace tarvic
