#pragma once

#include "updatecheck.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tarvic::update {

// The window of 在线升级: the version, what the package manager offers, and the upgrade through
// the system's authorisation prompt, which the operator starts.
class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    UpdateWindow(QString programVersion, QString programPath, QString sourceDir, QWidget *parent = nullptr);

    void startCheck();

private:
    void showDecision(const Decision &decision);
    void upgrade();

    QString m_programVersion;
    QString m_programPath;
    QString m_sourceDir;
    QLabel *m_version = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_command = nullptr;
    QPushButton *m_upgrade = nullptr;
};

} // namespace tarvic::update
