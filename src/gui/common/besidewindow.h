#pragma once

#include <QObject>
#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

namespace tarvic {

// Runs work (a database call, say) on a thread of its own, so the window's thread never waits
// for it, then hands its result to done on the thread of context. When context is gone by then,
// done is not called.
template <typename Work, typename Done>
void runBesideWindow(QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    auto result = std::make_shared<Result>();
    QThread *thread = QThread::create([work = std::move(work), result]() mutable { *result = work(); });
    QObject::connect(thread, &QThread::finished, context,
                     [done = std::move(done), result]() mutable { done(std::move(*result)); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace tarvic
