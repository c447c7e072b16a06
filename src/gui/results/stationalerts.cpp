/*
 * Shares one keyword list between the alert notifier, the followed models and callers of
 * matcher(); a change of the file makes the followed models refresh.
 */
#include "stationalerts.h"

#include "core/alerts/keywordfilewatcher.h"
#include "core/alerts/keywordlistwatch.h"
#include "resultlistmodel.h"

namespace tarvic {

StationAlerts::StationAlerts(const QString &keywordXmlPath, AlertNotifier::Show show, QObject *parent)
    : QObject(parent)
    , m_keywords(std::make_shared<KeywordListWatch>(keywordXmlPath))
    , m_file(new KeywordFileWatcher(keywordXmlPath, this))
    , m_notifier(new AlertNotifier(matcher(), std::move(show), AlertNotifier::kGapMs, this))
{
    connect(m_file, &KeywordFileWatcher::changed, this, &StationAlerts::refreshFollowed);
}

StationAlerts::~StationAlerts() = default;

std::function<KeywordMatcher()> StationAlerts::matcher() const
{
    // Captures the shared list rather than this object, so the function outlives it and reads the
    // current keywords at each call.
    return [keywords = m_keywords] { return keywords->current(); };
}

void StationAlerts::follow(ResultListModel &model)
{
    model.setAlertMatcher(matcher());
    m_followed.append(&model);
}

void StationAlerts::rowsStored(const QStringList &titles)
{
    m_notifier->rowsStored(titles);
}

void StationAlerts::refreshFollowed()
{
    for (const QPointer<ResultListModel> &model : std::as_const(m_followed)) {
        // A followed model may have been destroyed; its QPointer is then null.
        if (model)
            model->refreshAlerts();
    }
}

} // namespace tarvic
