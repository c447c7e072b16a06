#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace tarvic {

// Says when keyword.xml changed on disk, so that what is already on screen follows the new
// keywords. The settings writer replaces the file rather than writing into it, which ends a
// watch on the file itself; the folder is watched too, and the file's time and size decide
// whether it really changed (the folder changes with every other settings file as well).
class KeywordFileWatcher : public QObject {
    Q_OBJECT

public:
    explicit KeywordFileWatcher(const QString &keywordXmlPath, QObject *parent = nullptr);

    // Several writes in a row (a dialog saving, an editor's temporary files) give one signal.
    static constexpr int kSettleMs = 250;

signals:
    void changed();

private:
    void look();

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    bool m_existed = false;
    QDateTime m_modified;
    qint64 m_size = -1;
};

} // namespace tarvic
