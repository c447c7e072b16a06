#pragma once

#include <QObject>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace tarvic {

// Carries one answer from a pool thread to the thread of its context: a queued connection to the
// context is dropped by Qt when the context is destroyed, whichever thread is faster, where a call
// posted to a context that the pool thread only holds a pointer to could reach a deleted object.
class BesideWindowReply : public QObject {
    Q_OBJECT

signals:
    void ready();
};

// The pool the windows' helpers share: a few threads, so that a slow call (a feed lookup on a
// slow site) does not hold back another window's database call.
QThreadPool &besideWindowPool();

// Runs work (a database call, say) on a thread of pool, so the window's thread never waits for
// it, then hands its result to done on the thread of context. When context is gone by then, done
// is not called.
template <typename Work, typename Done>
void runBesideWindow(QThreadPool &pool, QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    auto result = std::make_shared<Result>();
    auto *reply = new BesideWindowReply;
    QObject::connect(reply, &BesideWindowReply::ready, context,
                     [done = std::move(done), result]() mutable { done(std::move(*result)); });
    pool.start([work = std::move(work), result, reply]() mutable {
        *result = work();
        emit reply->ready();
        reply->deleteLater();
    });
}

template <typename Work, typename Done>
void runBesideWindow(QObject *context, Work work, Done done)
{
    runBesideWindow(besideWindowPool(), context, std::move(work), std::move(done));
}

} // namespace tarvic
