#pragma once

#include <QObject>

class QRect;
class QWidget;

namespace tarvic {

class LegacyControls;
class MonitorTreePanel;
class SearchControls;
class StatusArea;

// The fixed places of the main window's parts, as the dialog has always had them: the monitor
// tree and the old controls on the left, the result tabs on the right, the search controls at the
// top right, the status band at the bottom. The bottom band and the panels' sizes follow the
// client area whenever it changes size.
class ClientLayout : public QObject {
    Q_OBJECT

public:
    struct Parts {
        MonitorTreePanel *tree;
        LegacyControls *legacy;
        StatusArea *status;
        QWidget *healthButton;
        QWidget *resultTabs;
        SearchControls *search;
    };

    // A child of `client`, which it watches.
    ClientLayout(QWidget *client, Parts parts);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(const QRect &rect);

    QWidget *m_client;
    Parts m_parts;
};

} // namespace tarvic
