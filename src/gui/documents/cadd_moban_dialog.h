#pragma once

#include "documentdialogservices.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tarvic {

// "添加模板": registers a template under a new name in the catalogue and copies its file into
// the template folder.
class CAdd_moban_dialog final : public QDialog {
    Q_OBJECT

public:
    explicit CAdd_moban_dialog(DocumentDialogServices services, QWidget *parent = nullptr);

    void accept() override;

private:
    void chooseSourceFile();

    DocumentDialogServices m_services;
    QLineEdit *m_name = nullptr; // 1005
    QLineEdit *m_source = nullptr; // 1020
    QPushButton *m_chooseSource = nullptr; // 1019
};

// Copies a file over the target so that the target is either the old file or the whole new one.
bool replaceFileWithCopy(const QString &source, const QString &target, QString *error);

} // namespace tarvic
