/*
 * Checks that requests given to an ArticleService on the test's thread are carried out on one
 * other thread and answered through callbacks tied to a context object. Two tests work on a SQLite
 * database set up by a Station; the others use a ProbeBackend, which notes its calls in a Probe
 * and can stop inside a list until the test lets it go. Answers are delivered by the event loop,
 * so a test has to wait with a QTRY macro or qWaitFor before it reads a result. The semaphores of
 * the Probe fix the order of events between the two threads.
 */
#include "core/store/articleservice.h"
#include "core/store/contentstore.h"
#include "storefixture.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;

namespace {

// What the backend of a test saw, and a gate that holds its lists.
struct Probe {
    // Taken by record(), which runs on the service's thread while the lists belong to an object on
    // the test's thread.
    QMutex mutex;
    QStringList seen;
    QList<QThread *> threads;
    // Atomic because the test changes it while the backend may be reading it on the other thread.
    std::atomic<bool> holdLists{false};
    // Released when a held list is inside the backend, so a test that acquires it knows the
    // request is running and not merely queued.
    QSemaphore listStarted;
    QSemaphore listReleased;
    // Released by every list, held or not, once its result is built but just before it is
    // returned.
    QSemaphore listReturned;

    void record(const QString &what)
    {
        QMutexLocker lock(&mutex);
        seen.append(what);
        threads.append(QThread::currentThread());
    }
};

// Notes status() and list() calls; the remaining operations succeed at once and leave no trace in
// the Probe.
class ProbeBackend : public ArticleBackend {
public:
    explicit ProbeBackend(Probe &probe) : m_probe(probe) {}
    DatabaseStatus status() override
    {
        m_probe.record(u"status"_s);
        return {true, false, 3, {}};
    }
    ArticleList list(const ArticleQuery &query) override
    {
        m_probe.record(u"list "_s + query.text);
        // The flag is read once per list, on entry. Clearing it does not wake a list already
        // waiting here; that takes a release of listReleased.
        if (m_probe.holdLists) {
            m_probe.listStarted.release();
            m_probe.listReleased.acquire();
        }
        // The query text comes back in the single row, so a test can tell from an answer which
        // request produced it.
        ArticleList result{true, {}, {ArticleRow{1, u"http://a.cn/1"_s, query.text, false, {}, {}, {}, {}}}, 1};
        m_probe.listReturned.release();
        return result;
    }
    ScopeCounts counts(const QString &) override { return {}; }
    StoreStatus markRead(const ArticleKeys &) override { return StoreStatus::success(); }
    StoreStatus deleteArticles(ArticleDeletion) override { return StoreStatus::success(); }
    StoreStatus deleteRowsOf(const QStringList &) override { return StoreStatus::success(); }
    StoreStatus insertArticleText(const ArticleText &) override { return StoreStatus::success(); }

private:
    // Not owned: the Probe must outlive the service, which is why each test declares it first.
    Probe &m_probe;
};

// Builds a record whose address is unique per n. The task name is the last part of the class path,
// so "新闻{+}甲" gives "甲".
ContentRecord record(int n, const QString &topclass)
{
    ContentRecord r;
    r.url = u"http://a.cn/"_s + QString::number(n);
    r.title = u"标题"_s + QString::number(n);
    r.befrom = u"a.cn"_s;
    r.thetime = u"24-05-13 10:30:00"_s;
    r.taskname = topclass.section(u"{+}"_s, -1);
    r.topclass = topclass;
    return r;
}

} // namespace

class TestArticleService : public QObject {
    Q_OBJECT

private:
    // Shared by the whole run; each test that needs a database takes its own subfolder, so they
    // don't see each other's articles.
    QTemporaryDir m_dir;

    static BackendFactory probed(Probe &probe)
    {
        return [&probe] { return std::make_unique<ProbeBackend>(probe); };
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The store's answers, on this thread; the work on one other thread; read marks of rows by
    // id and, for rows not yet read from the table, by address; the tree's clean-up.
    void answersComeOnTheCallersThread()
    {
        Station st(m_dir.filePath(u"answers"_s), SqlDialect::Kind::Sqlite);
        {
            auto store = st.store();
            // Articles 1 to 3 go under 甲 and article 4 under 乙, so the later deletion of 甲 leaves
            // exactly one behind.
            for (int n = 1; n <= 4; ++n)
                QCOMPARE(store->insert(record(n, n <= 3 ? u"新闻{+}甲"_s : u"论坛{+}乙"_s)), InsertResult::Stored);
        }
        ArticleService service(ArticleService::storeBackend(st.configDir(), st.protector()));
        QObject context;
        QList<QThread *> answeredOn;

        // Stays empty until the callback runs, which separates "no answer yet" from an answer that
        // reports failure.
        std::optional<ArticleList> list;
        service.list(ArticleQuery::scope(u"甲"_s), &context, [&](ArticleList answer) {
            answeredOn.append(QThread::currentThread());
            list = std::move(answer);
        });
        QTRY_VERIFY(list.has_value());
        QVERIFY(list->ok);
        QCOMPARE(list->unread, 3);
        QCOMPARE(list->rows.size(), 3);
        QVERIFY(list->rows[0].id > 0);

        // Two of the three unread rows are marked, one through each kind of key, so a count of 1
        // afterwards proves that both kinds work.
        ArticleKeys keys;
        keys.add(list->rows[0]);
        ArticleRow preview = list->rows[1];
        preview.id = 0; // as the live preview shows it
        keys.add(preview);
        QCOMPARE(keys.ids.size(), 1);
        QCOMPARE(keys.urls.size(), 1);
        std::optional<bool> marked;
        service.markRead(keys, &context, [&](const StoreStatus &status) {
            answeredOn.append(QThread::currentThread());
            marked = status.ok();
        });
        std::optional<ScopeCounts> counts;
        service.counts(u"新闻"_s, &context, [&](ScopeCounts answer) {
            answeredOn.append(QThread::currentThread());
            counts = answer;
        });
        // Waits for the last request alone. The check of marked that follows relies on requests
        // being answered in the order they were made.
        QTRY_VERIFY(counts.has_value());
        QCOMPARE(marked, std::optional<bool>(true));
        QCOMPARE(counts->unread, 1);
        QCOMPARE(counts->total, 3);

        std::optional<bool> deleted;
        service.deleteRowsOf({u"甲"_s}, &context, [&](const StoreStatus &answer) { deleted = answer.ok(); });
        std::optional<DatabaseStatus> status;
        service.status(&context, [&](DatabaseStatus answer) { status = answer; });
        QTRY_VERIFY(status.has_value());
        QCOMPARE(deleted, std::optional<bool>(true));
        QVERIFY(status->ok);
        // The unread article left is number 4, under 乙.
        QCOMPARE(status->unreadTotal, 1);
        for (QThread *thread : std::as_const(answeredOn))
            QCOMPARE(thread, QThread::currentThread());
    }

    void oneThreadDoesTheWork()
    {
        Probe probe;
        ArticleService service(probed(probe));
        QObject context;
        int answers = 0;
        for (int i = 0; i < 3; ++i)
            service.status(&context, [&](DatabaseStatus) { ++answers; });
        QTRY_COMPARE(answers, 3);
        QCOMPARE(probe.threads.size(), 3);
        QVERIFY(probe.threads[0] != QThread::currentThread());
        QCOMPARE(probe.threads.count(probe.threads[0]), 3);
    }

    void aClosedWindowReceivesNothing_data()
    {
        QTest::addColumn<bool>("closedWhileRunning");
        QTest::newRow("closed while the request runs") << true;
        QTest::newRow("closed with the answer on its way") << false;
    }
    // Deleting the context object must silence its callback, whether the request is still running
    // or its answer is already posted.
    void aClosedWindowReceivesNothing()
    {
        QFETCH(bool, closedWhileRunning);
        Probe probe;
        probe.holdLists = true;
        ArticleService service(probed(probe));
        auto *window = new QObject;
        bool answered = false;
        service.list(ArticleQuery::scope(u"甲"_s), window, [&](ArticleList) { answered = true; });
        // Without this wait the window could be deleted while the list is still queued, which is a
        // different case from the one named.
        QVERIFY(probe.listStarted.tryAcquire(1, 5000));
        if (closedWhileRunning) {
            delete window;
            probe.listReleased.release();
        } else {
            probe.listReleased.release();
            QVERIFY(probe.listReturned.tryAcquire(1, 5000));
            // The semaphore is released before list() returns, so the service needs a moment to
            // post the answer. A plain sleep is used because qWait would run the event loop and
            // deliver it.
            QThread::msleep(50); // the answer is posted, not yet delivered
            delete window;
        }
        // A later request of another context is answered: the one before it has been handled.
        QObject other;
        bool otherAnswered = false;
        // A status request doesn't pass the gate, so it is answered although holdLists is still
        // set.
        service.status(&other, [&](DatabaseStatus) { otherAnswered = true; });
        QTRY_VERIFY(otherAnswered);
        QVERIFY(!answered);
    }

    // The requests a closing service never ran are answered as failures, not as empty successes.
    void requestsNotRunAtTheEndAreAnsweredAsFailures()
    {
        Probe probe;
        probe.holdLists = true;
        // Held by pointer so that the test can destroy the service while requests are outstanding.
        auto service = std::make_unique<ArticleService>(probed(probe));
        QObject context;
        // Occupies the service's thread at the gate, so the two requests below stay queued behind
        // it.
        service->list(ArticleQuery::scope(u"甲"_s), &context, [](const ArticleList &) {});
        QVERIFY(probe.listStarted.tryAcquire(1, 5000));
        std::optional<StoreStatus> deleted;
        service->deleteRowsOf({u"甲"_s}, &context, [&](const StoreStatus &answer) { deleted = answer; });
        QObject other;
        std::optional<ArticleList> listed;
        service->list(ArticleQuery::scope(u"乙"_s), &other, [&](const ArticleList &answer) { listed = answer; });
        // The running list ends a moment after the service began to close.
        std::thread release([&probe] {
            // The release has to come from a helper thread, since this one is inside reset()
            // meanwhile. The pause lets reset() begin first; an earlier release could let the
            // queued requests run.
            QThread::msleep(100);
            probe.listReleased.release();
        });
        service.reset();
        release.join();
        // The service is gone by now, but its answers may still be waiting in this thread's event
        // loop.
        QTRY_VERIFY(deleted.has_value() && listed.has_value());
        QVERIFY(!deleted->ok());
        QCOMPARE(deleted->reason(), u"the request was not run"_s);
        QVERIFY(!listed->ok);
        QCOMPARE(listed->reason, u"the request was not run"_s);
    }

    // Replacement works per context: C takes the place of A and B for the panel, while D belongs
    // to another object and is left alone.
    void aNewerListReplacesAnOlderOne()
    {
        Probe probe;
        probe.holdLists = true;
        ArticleService service(probed(probe));
        QObject panel, otherPanel;
        QStringList answers;
        // Makes a callback that notes who was answered and the title of the first row, such as
        // "panel:C". An answer without rows would give "panel:".
        auto answer = [&](const QString &who) {
            return [&answers, who](ArticleList list) { answers.append(who + u':' + list.rows.value(0).title); };
        };
        service.list(ArticleQuery::title(u"A"_s), &panel, answer(u"panel"_s));
        QVERIFY(probe.listStarted.tryAcquire(1, 5000));
        service.list(ArticleQuery::title(u"B"_s), &panel, answer(u"panel"_s));
        service.list(ArticleQuery::title(u"C"_s), &panel, answer(u"panel"_s));
        service.list(ArticleQuery::title(u"D"_s), &otherPanel, answer(u"other"_s));
        // Cleared before the release, because a single release frees A alone; C and D would
        // otherwise stop at the gate.
        probe.holdLists = false;
        probe.listReleased.release();
        QTRY_COMPARE(answers.size(), 2);
        // The wait above ends at two answers; this gives a late third one, from A or B, the chance
        // to show up.
        QTest::qWait(50);
        QCOMPARE(answers, (QStringList{u"panel:C"_s, u"other:D"_s}));
        // B was dropped before it ran; A ran, and its answer was dropped.
        QCOMPARE(probe.seen, (QStringList{u"list A"_s, u"list C"_s, u"list D"_s}));
    }

    // The connection is kept, and made anew when global.xml names another database.
    void reopensWhenTheDatabaseSettingsChange()
    {
        Station st(m_dir.filePath(u"reopen"_s), SqlDialect::Kind::Sqlite);
        QCOMPARE(st.store()->insert(record(1, u"新闻{+}甲"_s)), InsertResult::Stored);
        ArticleService service(ArticleService::storeBackend(st.configDir(), st.protector()));
        QObject context;
        std::optional<DatabaseStatus> status;
        // Drops the previous answer before asking, so an old status can't pass for the new one.
        // Returns false if nothing arrives within ten seconds.
        auto ask = [&] {
            status.reset();
            service.status(&context, [&](DatabaseStatus answer) { status = answer; });
            return QTest::qWaitFor([&] { return status.has_value(); }, 10000);
        };
        QVERIFY(ask());
        QCOMPARE(status->unreadTotal, 1);

        DatabaseSettings settings = st.settings();
        settings.accserver = u"data/other.db"_s;
        QTest::qWait(20); // a later modification time
        st.writeSettings(settings);
        QVERIFY(ask());
        QVERIFY(status->ok);
        // The count falls from 1 to 0 because the new database holds no articles, which shows that
        // the old connection is no longer used.
        QCOMPARE(status->unreadTotal, 0);

        settings.accserver = u"config"_s; // a folder: no database opens there
        QTest::qWait(20);
        st.writeSettings(settings);
        QVERIFY(ask());
        QVERIFY(!status->ok);
        QVERIFY(!status->reason.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop for the answers without
// needing a display.
QTEST_GUILESS_MAIN(TestArticleService)
#include "tst_articleservice.moc"
