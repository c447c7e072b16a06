#pragma once

#include "updatecheck.h"

#include <QThreadPool>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvic::update {

// The window of 在线升级: the version, what the package manager offers, and the upgrade through
// the system's authorisation prompt, which the operator starts.
class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    UpdateWindow(QString programVersion, QString programPath, QString sourceDir,
                 std::shared_ptr<PackageManager> packages, QWidget *parent = nullptr);

    // Asks on a thread of its own; checked() follows once the answer is shown.
    void startCheck();

    // The package manager's answer has not arrived yet.
    bool isChecking() const { return m_checking; }

signals:
    void checked();

protected:
    // An upgrade that runs keeps the window: it shows how the upgrade ended.
    void closeEvent(QCloseEvent *event) override;

private:
    void showDecision(const Decision &decision);
    void upgrade();

    QString m_programVersion;
    QString m_programPath;
    QString m_sourceDir;
    std::shared_ptr<PackageManager> m_packages;
    QLabel *m_version = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_commandCaption = nullptr;
    QLineEdit *m_command = nullptr; // selectable, however narrow the window
    QPushButton *m_upgrade = nullptr;
    bool m_checking = false;
    bool m_upgrading = false;
    // The check's one thread. Declared last, so the window waits for a check still running
    // before anything the check reads or reports to goes away.
    QThreadPool m_check;
};

} // namespace tarvic::update
