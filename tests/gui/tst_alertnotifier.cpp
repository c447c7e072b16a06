#include "gui/results/alertnotifier.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

class TestAlertNotifier : public QObject {
    Q_OBJECT

    struct Notice {
        QString caption;
        QString text;
        qint64 at;
    };

private slots:
    // The first alerts are announced at once; those that follow within the gap are held and
    // announced together when it ends, none lost; rows without alerts announce nothing.
    void announcesAtMostOncePerGap()
    {
        constexpr int gapMs = 400;
        QList<Notice> notices;
        QElapsedTimer clock;
        clock.start();
        const KeywordMatcher keywords({{u"洪水"_s, 1}, {u"地震"_s, 3}});
        AlertNotifier notifier([&] { return keywords; },
                               [&](const QString &caption, const QString &text) {
                                   notices.append({caption, text, clock.elapsed()});
                               },
                               gapMs);

        notifier.rowsStored({u"天气晴"_s, u"股市平稳"_s});
        QVERIFY(notices.isEmpty());

        notifier.rowsStored({u"天气晴"_s, u"洪水来袭"_s});
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].caption, u"预警：1 条"_s);
        QCOMPARE(notices[0].text, u"洪水来袭"_s);

        notifier.rowsStored({u"某地地震"_s, u"平常"_s, u"洪水退去"_s});
        notifier.rowsStored({u"地震余震"_s, u"洪水又来"_s});
        QCOMPARE(notices.size(), 1); // held until the gap is over
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 5000);
        QVERIFY(notices[1].at - notices[0].at >= gapMs - 20);
        QCOMPARE(notices[1].caption, u"预警：4 条"_s);
        QCOMPARE(notices[1].text, u"某地地震\n洪水退去\n地震余震"_s); // the first titles only

        QTest::qWait(gapMs + 100);
        QCOMPARE(notices.size(), 2); // nothing more was pending
        notifier.rowsStored({u"洪水"_s});
        QCOMPARE(notices.size(), 3); // a quiet gap later: at once again
    }
};

QTEST_MAIN(TestAlertNotifier)
#include "tst_alertnotifier.moc"
