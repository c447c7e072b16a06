#pragma once

#include <QDialog>

class QLineEdit;

namespace tarvic {

class FileChooser;
class UserPrompts;

// "定时保存配置文件设置": how often the task file is copied, and where to (dingshi_save.xml).
class CDingshi_sava_Dlg : public QDialog {
    Q_OBJECT

public:
    CDingshi_sava_Dlg(QString backupSettingsFile, UserPrompts &prompts, FileChooser &chooser,
                      QWidget *parent = nullptr);
    void accept() override;
    void chooseFolder();

private:
    QString m_file;
    UserPrompts &m_prompts;
    FileChooser &m_chooser;
    QLineEdit *m_cycle = nullptr; // 1005
    QLineEdit *m_path = nullptr; // 1006
};

} // namespace tarvic
