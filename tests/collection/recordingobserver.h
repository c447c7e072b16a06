#pragma once

#include "core/collection/crawljob.h"
#include "core/collection/crawlobserver.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>

// Records what a crawl shows; safe for many workers at once. A test may make showStatus raise
// for some pages to see how the engine copes.
namespace tarvic::testing {

class RecordingObserver : public CrawlObserver {
public:
    void showStatus(const QString &text) override
    {
        {
            QMutexLocker lock(&m_mutex);
            statuses.append(text);
        }
        if (raiseFor.contains(text))
            throw std::runtime_error("observer failure");
    }
    void stepProgress() override
    {
        QMutexLocker lock(&m_mutex);
        ++steps;
    }
    void addPreviewRow(std::unique_ptr<ArticleRow> row) override
    {
        QMutexLocker lock(&m_mutex);
        previews.append(*row);
    }
    void updatePageCounts(const QString &pageName, int unread, int total) override
    {
        QMutexLocker lock(&m_mutex);
        labels.append(pageLabel(pageName, unread, total));
    }
    void jobFinished(const CrawlReport &report) override
    {
        QMutexLocker lock(&m_mutex);
        reports.append(report);
    }

    int stepCount() const
    {
        QMutexLocker lock(&m_mutex);
        return steps;
    }
    int finishedCount() const
    {
        QMutexLocker lock(&m_mutex);
        return int(reports.size());
    }
    QStringList statusList() const
    {
        QMutexLocker lock(&m_mutex);
        return statuses;
    }

    QSet<QString> raiseFor; // set before the jobs start
    QStringList statuses;
    int steps = 0;
    QList<ArticleRow> previews;
    QStringList labels;
    QList<CrawlReport> reports;

private:
    mutable QMutex m_mutex;
};

} // namespace tarvic::testing
