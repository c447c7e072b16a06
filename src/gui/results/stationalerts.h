#pragma once

#include "alertnotifier.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace tarvic {

class KeywordFileWatcher;
class KeywordListWatch;
class ResultListModel;

// The main window's keyword alerts: one keyword list for the alert colours, the alert search and
// the tray's notices. It follows keyword.xml without a restart, also in the rows already listed.
class StationAlerts : public QObject {
    Q_OBJECT

public:
    StationAlerts(const QString &keywordXmlPath, AlertNotifier::Show show, QObject *parent = nullptr);
    ~StationAlerts() override;

    std::function<KeywordMatcher()> matcher() const;
    // The model's rows take the alerts of this list, now and whenever it changes.
    void follow(ResultListModel &model);
    // Titles of rows the collection just stored: the alerts among them reach the tray.
    void rowsStored(const QStringList &titles);

private:
    void refreshFollowed();

    std::shared_ptr<KeywordListWatch> m_keywords;
    KeywordFileWatcher *m_file;
    AlertNotifier *m_notifier;
    QList<QPointer<ResultListModel>> m_followed;
};

} // namespace tarvic
