#pragma once

#include "core/alerts/keywordmatcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace tarvic {

// The tray's word on new alert rows: the titles the collection stored are matched against the
// keywords, and the alerts among them are announced ("预警：N 条" and the first titles) at most
// once per gap. Alerts stored within the gap after a notice are held and announced together when
// it ends; none is dropped.
class AlertNotifier : public QObject {
    Q_OBJECT

public:
    using Show = std::function<void(const QString &caption, const QString &text)>;

    static constexpr int kGapMs = 60000;
    static constexpr int kTitlesShown = 3;

    AlertNotifier(std::function<KeywordMatcher()> matcher, Show show, int gapMs = kGapMs, QObject *parent = nullptr);

    // Titles of rows just stored, in the order they were stored.
    void rowsStored(const QStringList &titles);

signals:
    // Each notice as it is handed to the tray.
    void noticed(const QString &caption, const QString &text);

private:
    void showPending();

    std::function<KeywordMatcher()> m_matcher;
    Show m_show;
    int m_gapMs;
    QStringList m_pending; // alert titles not announced yet, oldest first
    QElapsedTimer m_sinceShown;
    QTimer m_wait;
};

} // namespace tarvic
