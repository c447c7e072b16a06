#pragma once

#include <QString>
#include <QStringList>

namespace tarvic {

// A headline as the story decision compares it: the words of the story without what each site
// adds around them.
struct Headline {
    // Simplified characters, half-width, lower case, letters and digits only (a decimal point
    // between digits stays): "11月CPI上涨0.2%" gives "11月cpi上涨0.2".
    QString text;
    // The numbers of text, in order (headlineNumbers()); a number only the site's decoration
    // held is not among them.
    QStringList numbers;
    // It ended in "…" or "...": a site cut it to fit its list.
    bool cut = false;
};

// Normalises a stored headline: the site's name after "_", "|", " - " or "--"; tags in 【】, [],
// and a leading or trailing （）; a leading source line ("新华社：", "央视快讯|", "新华社北京12月1日电");
// traditional characters (OpenCC's t2s); full-width forms; punctuation and spacing; a trailing cut.
Headline normaliseHeadline(const QString &title);

// The numbers written in a normalised text, in order: Arabic ("0.2", "11"; "05" is "5") and
// Chinese before a unit ("三季度" gives "三").
QStringList headlineNumbers(const QString &text);

// Traditional → simplified through OpenCC's data; the text unchanged when the data cannot be
// loaded (logged once). Thread-safe.
QString toSimplified(const QString &text);

} // namespace tarvic
