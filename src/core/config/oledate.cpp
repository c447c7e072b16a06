#include "oledate.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tarvic::oledate {
namespace {

const QDate kEpoch(1899, 12, 30);
constexpr double kSecondsPerDay = 86400.0;

} // namespace

double fromDateTime(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const double days = double(kEpoch.daysTo(date));
    // 13 May 2024 10:30 is day 45425 and 0.4375 of a day, so 45425.4375.
    const double fraction = time.msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
    // OLE dates before the epoch count the day backwards but the fraction forwards.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime toDateTime(double oleDate)
{
    // trunc goes toward zero and the fraction loses its sign, the reverse of fromDateTime: -1.25
    // is 29 December 1899 06:00.
    const double wholeDays = std::trunc(oleDate);
    const double fraction = std::fabs(oleDate - wholeDays);
    constexpr qint64 kMsecsPerDay = qint64(kSecondsPerDay) * 1000;
    qint64 msecs = qint64(std::llround(fraction * double(kMsecsPerDay)));
    QDate date = kEpoch.addDays(qint64(wholeDays));
    if (msecs >= kMsecsPerDay) { // a fraction that rounds up to the next midnight
        date = date.addDays(1);
        msecs -= kMsecsPerDay;
    }
    // The time of day is set as a wall-clock time: adding elapsed time to midnight would be an
    // hour off on the days daylight saving time begins or ends.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

int expandTwoDigitYear(int twoDigitYear, int currentYear)
{
    // Seen from 2024, 73 is 2073, while 74 would be 2074, a full 50 years ahead, and becomes 1974.
    // Seen from 2060, 05 starts as 2005 and moves up to 2105.
    const int century = currentYear - currentYear % 100;
    int year = century + twoDigitYear;
    if (year >= currentYear + 50)
        year -= 100;
    else if (year < currentYear - 50)
        year += 100;
    return year;
}

double parse(QStringView text)
{
    return parse(text, QDate::currentDate());
}

double parse(QStringView text, QDate today)
{
    // The year has two or four digits, not three. The time is optional as a whole, and so are the
    // seconds within it.
    static const QRegularExpression pattern(
        u"^\\s*(\\d{2}|\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})"
        u"(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"_s);
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return kDayZero;
    int year = match.capturedView(1).toInt();
    if (match.capturedLength(1) == 2)
        year = expandTwoDigitYear(year, today.year());
    const QDate date(year, match.capturedView(2).toInt(), match.capturedView(3).toInt());
    // Groups that took no part in the match convert to 0, so a date alone means midnight.
    const QTime time(match.capturedView(4).toInt(), match.capturedView(5).toInt(), match.capturedView(6).toInt());
    if (!date.isValid() || !time.isValid())
        return kDayZero;
    return fromDateTime(QDateTime(date, time));
}

QString format(const QDateTime &localTime)
{
    return localTime.toString(u"yy-MM-dd HH:mm:ss"_s);
}

QString formatCompact(const QDateTime &localTime)
{
    return localTime.toString(u"yyMMddHHmmss"_s);
}

QDateTime now()
{
    // A page's rows are stamped many times a second, and each local time costs two look-ups of
    // the time zone: the local time of one second is worked out once per thread.
    thread_local qint64 cachedSecond = -1;
    thread_local QDateTime cached;
    if (QDateTime::currentSecsSinceEpoch() != cachedSecond) {
        const QDateTime current = QDateTime::currentDateTime();
        cached = QDateTime(current.date(), QTime(current.time().hour(), current.time().minute(), current.time().second()));
        cachedSecond = current.toSecsSinceEpoch();
    }
    return cached;
}

qint64 wholeUnitsBetween(double from, double to, double unitsPerDay)
{
    // Fractions of a day are rarely exact in binary, so a span of exactly one hour may come out a
    // hair below 1/24 and would truncate to 0 hours. The half second lifts it over the boundary.
    constexpr double halfSecond = 0.5 / kSecondsPerDay;
    double difference = to - from;
    difference += difference < 0 ? -halfSecond : halfSecond;
    return qint64(std::trunc(difference * unitsPerDay));
}

} // namespace tarvic::oledate
