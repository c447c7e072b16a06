#pragma once

#include "core/config/taskfile.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace tarvic {

// A copy of one page of the page table, taken when the page is queued.
using CrawlJob = MonitorPage;

// First in, first out list of crawl jobs shared by the scheduler and the workers. The one lock
// is held only to push, pop or clear; idle workers sleep on the condition variable instead of
// polling, so an empty queue costs no processor time.
class JobQueue {
public:
    // False (and the job is dropped) once the queue is closed.
    bool push(CrawlJob job);
    // Waits until a job is there and takes the one at the head; nothing once the queue is closed.
    std::optional<CrawlJob> pop();
    // Takes the job at the head without waiting.
    std::optional<CrawlJob> tryPop();
    // Drops every waiting job and says how many; jobs already taken are not affected.
    int clear();
    // Wakes every waiting worker for good: pop() gives nothing from now on. The waiting jobs are
    // dropped; says how many.
    int close();
    bool isClosed() const;
    int size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<CrawlJob> m_jobs;
    bool m_closed = false;
};

} // namespace tarvic
