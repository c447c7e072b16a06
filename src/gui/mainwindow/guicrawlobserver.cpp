#include "guicrawlobserver.h"

#include <QThread>

namespace tarvic {

void GuiCrawlObserver::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_answered.notify_all();
}

void GuiCrawlObserver::deliver(std::function<void()> call)
{
    if (m_closed)
        return;
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    // Not a blocking queued call: a job that posted just before close() would wait for an
    // answer the window, now joining its jobs, never gives.
    auto taken = std::make_shared<bool>(false); // guarded by m_mutex
    QMetaObject::invokeMethod(
        this, [this, call = std::move(call), taken] {
            if (!m_closed)
                call();
            {
                std::lock_guard lock(m_mutex);
                *taken = true;
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    m_answered.wait(lock, [&] { return *taken || m_closed; });
}

void GuiCrawlObserver::showStatus(const QString &text)
{
    deliver([this, text] {
        if (m_receivers.status)
            m_receivers.status(text);
    });
}

void GuiCrawlObserver::stepProgress()
{
    deliver([this] {
        if (m_receivers.progress)
            m_receivers.progress();
    });
}

void GuiCrawlObserver::addPreviewRow(std::unique_ptr<ArticleRow> row)
{
    // std::function needs a copyable call; the row travels as a shared pointer and the page
    // gets its own copy.
    std::shared_ptr<ArticleRow> shared(std::move(row));
    deliver([this, shared] {
        if (m_receivers.previewRow && shared)
            m_receivers.previewRow(std::make_unique<ArticleRow>(*shared));
    });
}

void GuiCrawlObserver::updatePageCounts(const QString &pageName, int unread, int total)
{
    deliver([this, pageName, unread, total] {
        if (m_receivers.pageCounts)
            m_receivers.pageCounts(pageName, unread, total);
    });
}

void GuiCrawlObserver::jobFinished(const CrawlReport &report)
{
    if (!report.storedTitles.isEmpty()) {
        deliver([this, titles = report.storedTitles] {
            if (m_receivers.rowsStored)
                m_receivers.rowsStored(titles);
        });
    }
    if (report.rowsFailed == 0)
        return;
    deliver([this, reason = report.databaseError] {
        if (m_receivers.databaseFailed)
            m_receivers.databaseFailed(reason);
    });
}

} // namespace tarvic
