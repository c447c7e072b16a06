#pragma once

#include "core/collection/crawlobserver.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tarvic {

// Carries the crawl jobs' reports into the user-interface thread. A job's thread waits until the
// window has taken each report; on the user-interface thread itself a report is taken at once.
// Once closed (the window is going away) reports are dropped and every job still waiting is let
// go at once, so no job waits for a window that no longer answers: the window joins its jobs
// without running its event loop.
class GuiCrawlObserver : public QObject, public CrawlObserver {
    Q_OBJECT

public:
    struct Receivers {
        std::function<void(const QString &)> status;
        std::function<void()> progress;
        std::function<void(std::unique_ptr<ArticleRow>)> previewRow;
        std::function<void(const QString &pageName, int unread, int total)> pageCounts;
        // A job lost rows to the database; the reason as the driver gave it.
        std::function<void(const QString &)> databaseFailed;
        // The titles of the rows a job stored, when it stored any.
        std::function<void(const QStringList &)> rowsStored = {};
    };

    explicit GuiCrawlObserver(QObject *parent = nullptr) : QObject(parent) {}
    void setReceivers(Receivers receivers) { m_receivers = std::move(receivers); }
    // User-interface thread.
    void close();

    void showStatus(const QString &text) override;
    void stepProgress() override;
    void addPreviewRow(std::unique_ptr<ArticleRow> row) override;
    void updatePageCounts(const QString &pageName, int unread, int total) override;
    void jobFinished(const CrawlReport &report) override;

private:
    void deliver(std::function<void()> call);

    Receivers m_receivers;
    std::atomic<bool> m_closed{false};
    // A waiting job wakes when its report was taken or the observer closed.
    std::mutex m_mutex;
    std::condition_variable m_answered;
};

} // namespace tarvic
