#pragma once

#include "keywordmatcher.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <memory>

namespace tarvic {

// The matcher of one keyword.xml, kept current without a restart: every call to current() looks
// at the file's modification time and size and builds a new matcher when either changed (the
// settings writer replaces the file, so a change always shows in both or in the time). Building
// happens once per change, not per call. Safe to use from any thread.
class KeywordListWatch {
public:
    explicit KeywordListWatch(QString keywordXmlPath);

    // One watch per file for the whole process: the stores of every thread mark the rows they
    // insert with it, and building a matcher per store would read the file each time.
    static std::shared_ptr<KeywordListWatch> forFile(const QString &keywordXmlPath);

    KeywordMatcher current();
    QString path() const { return m_path; }

private:
    const QString m_path;
    QMutex m_mutex;
    bool m_loaded = false;
    bool m_existed = false;
    QDateTime m_modified;
    qint64 m_size = -1;
    KeywordMatcher m_matcher;
};

} // namespace tarvic
