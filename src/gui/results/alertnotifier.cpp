/*
 * Collects stored titles that match an alert keyword and announces them in batches, at once or
 * when the single-shot timer ends the gap.
 */
#include "alertnotifier.h"

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

AlertNotifier::AlertNotifier(std::function<KeywordMatcher()> matcher, Show show, int gapMs, QObject *parent)
    : QObject(parent), m_matcher(std::move(matcher)), m_show(std::move(show)), m_gapMs(gapMs)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &AlertNotifier::showPending);
}

void AlertNotifier::rowsStored(const QStringList &titles)
{
    if (titles.isEmpty() || !m_matcher)
        return;
    // Fetched anew for each batch, so the notifier keeps no keywords of its own.
    const KeywordMatcher matcher = m_matcher();
    if (matcher.isEmpty())
        return;
    for (const QString &title : titles) {
        if (matcher.match(title).isAlert())
            m_pending.append(title);
    }
    if (m_pending.isEmpty() || m_wait.isActive())
        return;
    // With a gap of 60000 ms and 45000 ms gone since the last notice, the timer waits the
    // remaining 15000.
    if (!m_sinceShown.isValid() || m_sinceShown.elapsed() >= m_gapMs)
        showPending();
    else
        m_wait.start(int(m_gapMs - m_sinceShown.elapsed()));
}

void AlertNotifier::showPending()
{
    if (m_pending.isEmpty())
        return;
    // The caption counts every pending title, though the text lists only the first three.
    const QString caption = u"预警：%1 条"_s.arg(m_pending.size());
    const QString text = m_pending.mid(0, kTitlesShown).join(u'\n');
    m_pending.clear();
    m_sinceShown.restart();
    if (m_show)
        m_show(caption, text);
    emit noticed(caption, text);
}

} // namespace tarvic
