#include "gui/common/besidewindow.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace tarvic;

class TestBesideWindow : public QObject {
    Q_OBJECT

private slots:
    // The work runs off the window's thread; its result comes back on the window's thread.
    void theAnswerComesBackOnTheContextsThread()
    {
        QObject window;
        QThread *workedOn = nullptr;
        QThread *answeredOn = nullptr;
        int answer = 0;
        runBesideWindow(
            &window,
            [&workedOn] {
                workedOn = QThread::currentThread();
                return 42;
            },
            [&](int result) {
                answeredOn = QThread::currentThread();
                answer = result;
            });
        QTRY_COMPARE(answer, 42);
        QVERIFY(workedOn != nullptr);
        QVERIFY(workedOn != QThread::currentThread());
        QCOMPARE(answeredOn, QThread::currentThread());
    }

    // A window closed while its work runs is not answered, and nothing touches it afterwards.
    void aContextGoneMeanwhileIsNotAnswered()
    {
        QThreadPool pool;
        QSemaphore started;
        QSemaphore release;
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto window = std::make_unique<QObject>();
        runBesideWindow(
            pool, window.get(),
            [&] {
                started.release();
                release.acquire();
                return 1;
            },
            [answered](int) { answered->store(true); });
        QVERIFY(started.tryAcquire(1, 5000));
        window.reset();
        release.release();
        QVERIFY(pool.waitForDone(5000));
        // The answer would have been posted by now; let the event loop deliver whatever it has.
        QTest::qWait(100);
        QVERIFY(!answered->load());
    }

    // A pool of one runs the calls one after another in the order they were made.
    void aPoolOfOneAnswersInOrderWithoutOverlap()
    {
        QObject window;
        QThreadPool queue;
        queue.setMaxThreadCount(1);
        std::atomic<int> running{0};
        std::atomic<bool> overlapped{false};
        QList<int> answers;
        for (int i = 0; i < 5; ++i) {
            runBesideWindow(
                queue, &window,
                [&, i] {
                    if (++running > 1)
                        overlapped = true;
                    QThread::msleep(20);
                    --running;
                    return i;
                },
                [&answers](int result) { answers.append(result); });
        }
        QTRY_COMPARE(answers.size(), 5);
        QCOMPARE(answers, (QList<int>{0, 1, 2, 3, 4}));
        QVERIFY(!overlapped.load());
    }
};

QTEST_MAIN(TestBesideWindow)
#include "tst_besidewindow.moc"
