#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Keyword alerts: a title is an alert when it contains a keyword of keyword.xml, compared after
// Unicode NFKC and case folding so that full-width and half-width forms, and upper and lower case,
// match. One matcher serves every program; it is built once per keyword list.
namespace tarvic {

struct AlertMatch {
    int weight = 0; // highest weight of the keywords found; 0 = not an alert
    QStringList keywords; // the keywords found, as written in keyword.xml, each once
    bool isAlert() const { return weight > 0; }
};

// Immutable, cheap to copy (the automaton is shared) and safe to use from any number of threads.
class KeywordMatcher {
public:
    struct Keyword {
        QString text;
        int weight;
    };

    explicit KeywordMatcher(const QList<Keyword> &keywords = {});

    // The keywords of a keyword.xml, each with its "预警权重" read by weightOf(). An unreadable or
    // missing file gives an empty matcher (logged).
    static KeywordMatcher fromKeywordFile(const QString &keywordXmlPath);

    // The operator's weight text as an alert weight: an integer (NFKC first, so "３" is 3);
    // empty, not a number, or below 1 counts as 1, since a keyword found always makes an alert.
    static int weightOf(const QString &weightText);

    // The text as the matcher compares it: NFKC, then case folded.
    static QString normalized(const QString &text);

    AlertMatch match(const QString &title) const;
    // The highest weight of the keywords the title contains; 0 when none.
    int alertWeight(const QString &title) const;
    bool isEmpty() const;

    // Names what the matcher decides: two matchers with equal signatures give every title the
    // same weight. Stored weights record the signature they were computed under.
    QString signature() const;

    struct Automaton;

private:
    std::shared_ptr<const Automaton> m_automaton;
};

} // namespace tarvic
