#pragma once

#include <QDialog>

namespace tarvic {

// The console's about box: its icon, a name-and-version line and OK.
class AboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget *parent = nullptr);

    static QString versionLine();
};

} // namespace tarvic
