/*
 * Checks the mini news window against an in-memory source and a recording browser, then the
 * database-backed source by itself in a real station folder. The window fetches and marks on
 * another thread and reports back with its refreshed signal, so each window test waits for that
 * signal before it looks at the list. The fakes are shared by all tests, and init() resets what
 * the tests compare. The last test builds no window and calls the source directly.
 */
#include "core/store/contentstore.h"
#include "tests/common/screenshot.h"
#include "tests/gui/guifixture.h"
#include "mini/mininewswindow.h"
#include "mini/newssource.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Both overrides run on the window's worker thread, so they take the mutex and note the calling
// thread, which lets a test show that no call came from its own thread.
class FakeNewsSource : public NewsSource {
public:
    std::optional<NewsItems> newest(int count) override
    {
        QMutexLocker lock(&mutex);
        threads.append(QThread::currentThread());
        counts.append(count);
        // No value means the database did not open, which differs from an empty list of news. All
        // items are returned whatever count asks for.
        return opens ? std::optional<NewsItems>(items) : std::nullopt;
    }
    void markRead(const QString &url) override
    {
        QMutexLocker lock(&mutex);
        threads.append(QThread::currentThread());
        marked.append(url);
    }

    QMutex mutex;
    bool opens = true;
    NewsItems items;
    QList<QThread *> threads;
    QList<int> counts;
    QStringList marked;
};

} // namespace

class TestMiniNews : public QObject {
    Q_OBJECT

    FakeNewsSource m_source;
    // As members, both fakes outlive the window that each test builds on its stack.
    FakeBrowser m_browser;

private slots:
    // Qt Test calls this before each test function. It turns opens back on after the test that
    // switches it off, and empties the logs so that they can be compared as whole lists.
    void init()
    {
        m_source.opens = true;
        // The second item is already read, which leaves one unread: one bold row and a count of 1
        // in the status.
        m_source.items = {{u"第一条新闻标题"_s, u"http://a.example/1"_s, u"2024-05-13 10:30:00"_s, false},
                          {u"第二条新闻标题"_s, u"http://a.example/2"_s, u"2024-05-13 10:00:00"_s, true}};
        m_source.threads.clear();
        m_source.marked.clear();
        m_browser.opened.clear();
    }

    void listsTheNewestTitlesUnreadInBold()
    {
        MiniNewsWindow window(m_source, m_browser);
        QSignalSpy refreshed(&window, &MiniNewsWindow::refreshed);
        // The list is filled by the first fetch, which the window starts by itself, so nothing can
        // be checked before this signal.
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(window.list()->count(), 2);
        QCOMPARE(window.list()->item(0)->text(), u"第一条新闻标题"_s);
        QVERIFY(window.list()->item(0)->font().bold());
        QVERIFY(!window.list()->item(1)->font().bold());
        QVERIFY(window.status()->text().contains(u"未读 1 条"_s));
        saveScreenshot(window, u"MiniNewsWindow"_s);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.refreshTimer().interval(), 30000);
        QVERIFY(window.refreshTimer().isActive());
        // Never on the window's thread.
        QVERIFY(!m_source.threads.contains(QThread::currentThread()));
    }

    void doubleClickOpensAndMarksRead()
    {
        MiniNewsWindow window(m_source, m_browser);
        QSignalSpy refreshed(&window, &MiniNewsWindow::refreshed);
        QVERIFY(refreshed.wait(5000));
        // Emitting the list's signal takes the same path as a double click without needing mouse
        // positions.
        emit window.list()->itemDoubleClicked(window.list()->item(0));
        QCOMPARE(m_browser.opened, QStringList{u"http://a.example/1"_s});
        QVERIFY(!window.list()->item(0)->font().bold());
        // The browser and the font change at once, but the mark is made on the other thread, so it
        // is polled for.
        QTRY_COMPARE(m_source.marked, QStringList{u"http://a.example/1"_s});
        QVERIFY(!m_source.threads.contains(QThread::currentThread()));
    }

    void aDatabaseThatDoesNotOpenKeepsTheList()
    {
        MiniNewsWindow window(m_source, m_browser);
        QSignalSpy refreshed(&window, &MiniNewsWindow::refreshed);
        QVERIFY(refreshed.wait(5000));
        m_source.opens = false;
        window.refreshTimer().setInterval(10); // the 30 s tick, sooner
        // A failed fetch also ends in refreshed; otherwise this wait would time out. The two rows
        // of the first fetch must survive it.
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(window.list()->count(), 2);
        QVERIFY(window.status()->text().startsWith(u"数据库连接失败"_s));
    }

    void readsTheStationsDatabase()
    {
        StationDir station;
        station.writeDefaults();
        const ConfigDir dir(station.programDir());
        const PasswordProtector protector(station.programDir() + u"key/user.key"_s);
        {
            // The inner block ends this store before the source under test opens the same
            // database.
            ContentStore store(dir, protector);
            QVERIFY(store.open());
            // The times become 10:31, 10:32 and 10:33, so row 3 is the newest and newest(2) gives
            // rows 3 and 2.
            for (int i = 1; i <= 3; ++i)
                QCOMPARE(store.insert({u"http://a.example/"_s + QString::number(i), u"标题"_s + QString::number(i),
                                      u"a.example"_s, u"24-05-13 10:3%1:00"_s.arg(i), u"国内"_s, u"新闻{+}国内"_s, {}}),
                         InsertResult::Stored);
            QVERIFY(store.markRead(u"http://a.example/2"_s).ok());
        }
        ContentStoreNewsSource source(dir, protector);
        const std::optional<NewsItems> items = source.newest(2);
        QVERIFY(items);
        QCOMPARE(items->size(), 2);
        QCOMPARE(items->at(0).title, u"标题3"_s); // newest first
        QVERIFY(!items->at(0).read);
        QCOMPARE(items->at(1).url, u"http://a.example/2"_s);
        QVERIFY(items->at(1).read);
        // Row 3 is the newest, so newest(1) returns exactly the row just marked.
        source.markRead(u"http://a.example/3"_s);
        QVERIFY(source.newest(1)->at(0).read);

        // Below a file: no folder can be made there, not even by root.
        station.writeConfig(u"global.xml"_s, u"<config><global show_result=\"true\"/><database selectdb=\"access\" "
                                             u"accserver=\"config/task.xml/x.db\"/></config>"_s);
        // The source object is the one that worked above, so it has to take the database settings
        // anew for a call and not just once when it is built.
        QVERIFY(!source.newest(5));
    }
};

QTEST_MAIN(TestMiniNews)
#include "tst_mininews.moc"
