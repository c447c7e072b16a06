#include "guicrawlobserver.h"

#include <QThread>

namespace tarvic {

void GuiCrawlObserver::deliver(std::function<void()> call)
{
    if (m_closed)
        return;
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, call = std::move(call)] {
            if (!m_closed)
                call();
        },
        Qt::BlockingQueuedConnection);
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

void GuiCrawlObserver::addPreviewRow(std::unique_ptr<ResultRow> row)
{
    // std::function needs a copyable call; the row travels as a shared pointer and the page
    // gets its own copy.
    std::shared_ptr<ResultRow> shared(std::move(row));
    deliver([this, shared] {
        if (m_receivers.previewRow && shared)
            m_receivers.previewRow(std::make_unique<ResultRow>(*shared));
    });
}

void GuiCrawlObserver::updatePageLabel(const QString &label)
{
    deliver([this, label] {
        if (m_receivers.pageLabel)
            m_receivers.pageLabel(label);
    });
}

} // namespace tarvic
