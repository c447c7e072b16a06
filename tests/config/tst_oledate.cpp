/*
 * Checks the conversion between date text, OLE dates (days since 30 December 1899 held in a
 * double) and QDateTime. The tables feed text or pairs of times through the parser and the
 * converters and compare the result as a date and time, a year or a count of whole units. The
 * fixed points are day zero for unusable text, the choice of century for two-digit years, and
 * wall-clock time on days when the clocks change.
 */
#include "core/config/oledate.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

// The tests share no state, except that one of them changes the time zone of the process and puts
// it back before it checks anything.
class TestOleDate : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime may13(QDate(2024, 5, 13), QTime(10, 30, 0));
        QTest::newRow("station form") << u"24-05-13 10:30:00"_s << may13;
        QTest::newRow("four-digit year") << u"2024-05-13 10:30:00"_s << may13;
        QTest::newRow("slashes, short fields") << u"2024/5/13 10:30"_s << may13;
        QTest::newRow("date only") << u"24-05-13"_s << QDateTime(QDate(2024, 5, 13), QTime(0, 0));
        QTest::newRow("last century") << u"99-12-31 23:59:59"_s << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59));
        // Text that cannot be read gives day zero, the date of the OLE value 0, instead of an
        // error. Callers see a time very long ago.
        QTest::newRow("empty") << QString() << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("garbage") << u"yesterday"_s << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        // 30 February is refused as a whole and does not roll over into March. The valid time
        // beside it is dropped too.
        QTest::newRow("impossible date") << u"24-02-30 10:00:00"_s << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(oledate::toDateTime(oledate::parse(text)), expected);
    }

    void twoDigitYearIsTheNearestToToday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        // Today is passed in, so these rows give the same answer in whatever year the test runs.
        // The accepted years reach from 50 before today to 49 after it: 1979 to 2078 for 2029, and
        // 1980 to 2079 for 2030.
        const QDate in2029(2029, 12, 31), in2030(2030, 1, 1), in2075(2075, 6, 1);
        QTest::newRow("2029: 29") << in2029 << u"29-12-31 23:59:00"_s << 2029;
        QTest::newRow("2029: 30") << in2029 << u"30-01-01 00:00:00"_s << 2030;
        // Both 1979 and 2079 are 50 years from 2029, and the earlier one is taken.
        QTest::newRow("2029: 79") << in2029 << u"79-01-01"_s << 1979;
        QTest::newRow("2029: 99") << in2029 << u"99-12-31"_s << 1999;
        QTest::newRow("2030: 30") << in2030 << u"30-01-01 00:00:05"_s << 2030;
        QTest::newRow("2030: 29") << in2030 << u"29-12-31 23:59:00"_s << 2029;
        // One year later the same text changes century, as 2079 is now 49 years ahead and 1979 is
        // 51 years back.
        QTest::newRow("2030: 79") << in2030 << u"79-06-01"_s << 2079;
        QTest::newRow("2030: 80, a tie") << in2030 << u"80-06-01"_s << 1980;
        QTest::newRow("2075: 30") << in2075 << u"30-06-01"_s << 2030;
        // 2124 is 49 years ahead and 2024 is 51 years back, so the result lies in the next
        // century.
        QTest::newRow("2075: 24") << in2075 << u"24-06-01"_s << 2124;
        QTest::newRow("2075: 75") << in2075 << u"75-06-01"_s << 2075;
        QTest::newRow("2075: 99") << in2075 << u"99-06-01"_s << 2099;
        QTest::newRow("2075: four digits stay") << in2075 << u"1930-06-01"_s << 1930;
    }
    void twoDigitYearIsTheNearestToToday()
    {
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QFETCH(int, year);
        QCOMPARE(oledate::toDateTime(oledate::parse(text, today)).date().year(), year);
    }

    void formatUsesTwoDigitYears()
    {
        // Hour, minute and second have one digit each, which shows the padding to two. There are
        // no milliseconds, because the text cannot carry them and the way back would not be equal.
        const QDateTime t(QDate(2024, 5, 13), QTime(9, 5, 7));
        QCOMPARE(oledate::format(t), u"24-05-13 09:05:07"_s);
        QCOMPARE(oledate::formatCompact(t), u"240513090507"_s);
        QCOMPARE(oledate::toDateTime(oledate::parse(oledate::format(t))), t);
    }

    void wallClockTimesSurviveADaylightSavingDay()
    {
        // OLE dates count wall-clock time: 10:00 on the day the clocks go forward stays 10:00.
        const QByteArray savedZone = qgetenv("TZ");
        // Berlin skips an hour on 31 March 2024 and repeats one on 27 October 2024. The zone must
        // be set before the local times below are built.
        qputenv("TZ", "Europe/Berlin");
        const QDateTime t(QDate(2024, 3, 31), QTime(10, 0, 0));
        const QDateTime back = oledate::toDateTime(oledate::fromDateTime(t));
        // That day has 25 hours. Counting elapsed time from midnight would give 24:59:59 and carry
        // the result into the next day.
        const QDateTime lateEvening = oledate::toDateTime(oledate::parse(u"24-10-27 23:59:59"_s));
        // Restored before the comparisons, since a failing one returns at once. A null value means
        // the variable was not set, which differs from set but empty.
        if (savedZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedZone);
        QCOMPARE(back.time(), QTime(10, 0, 0));
        QCOMPARE(back.date(), QDate(2024, 3, 31));
        QCOMPARE(lateEvening.time(), QTime(23, 59, 59));
        QCOMPARE(lateEvening.date(), QDate(2024, 10, 27));
    }

    void wholeUnits_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<qint64>("hours");
        QTest::addColumn<qint64>("minutes");
        const QDate d(2024, 5, 13);
        QTest::newRow("just under an hour") << QDateTime(d, QTime(10, 0)) << QDateTime(d, QTime(10, 59, 59)) << 0ll << 59ll;
        QTest::newRow("an hour and two seconds") << QDateTime(d, QTime(10, 0)) << QDateTime(d, QTime(11, 0, 2)) << 1ll << 60ll;
        // A minute is 1/1440 of a day, which a double cannot hold exactly. Cutting off the raw
        // difference could give 0 here, so this row guards the exact boundary.
        QTest::newRow("exactly a minute") << QDateTime(d, QTime(10, 0)) << QDateTime(d, QTime(10, 1)) << 0ll << 1ll;
        QTest::newRow("backwards") << QDateTime(d, QTime(11, 0)) << QDateTime(d, QTime(10, 0)) << -1ll << -60ll;
        // One day and one hour make 25 hours or 1500 minutes. The start is the OLE value 0, which
        // must count as a time like any other.
        QTest::newRow("from day zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << QDateTime(QDate(1899, 12, 31), QTime(1, 0))
                                       << 25ll << 1500ll;
    }
    void wholeUnits()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(qint64, hours);
        QFETCH(qint64, minutes);
        // The counting functions take OLE values, so rounding in the conversion is part of what is
        // tested.
        const double a = oledate::fromDateTime(from);
        const double b = oledate::fromDateTime(to);
        QCOMPARE(oledate::wholeHoursBetween(a, b), hours);
        QCOMPARE(oledate::wholeMinutesBetween(a, b), minutes);
    }
};

QTEST_GUILESS_MAIN(TestOleDate)
#include "tst_oledate.moc"
