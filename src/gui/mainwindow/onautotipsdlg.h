/*
 * Declares a dialog that loads two switches from a file when built and saves them when accepted.
 */
#pragma once

#include <QDialog>

class QCheckBox;

namespace tarvic {

// "是否自动运行": the auto-run switches of auto.xml.
class onautotips : public QDialog {
    Q_OBJECT

public:
    explicit onautotips(QString autoFile, QWidget *parent = nullptr);
    void accept() override;

    // The dialog owns both boxes; the pointers end with it.
    QCheckBox *autoRunCheck() const { return m_autoRun; }
    QCheckBox *noPromptCheck() const { return m_noPrompt; }

private:
    QString m_autoFile;
    QCheckBox *m_autoRun = nullptr;
    QCheckBox *m_noPrompt = nullptr;
};

} // namespace tarvic
