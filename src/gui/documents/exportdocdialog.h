#pragma once

#include "core/exchange/documentcommands.h"
#include "documentdialogservices.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarvic {

// Writes the command file of a document program into the exchange folder and starts the program.
// A file that cannot be written is reported and the program is not started (false); a program
// that cannot be started is only logged, as its absence has never been reported.
bool handOverToDocumentProgram(const DocumentDialogServices &services, DocumentProgram program,
                               const QByteArray &command, QWidget *parent);

// "导出doc文件": the template, the two switches, the file number and the save location of a new
// document made from the selected articles. Export and processing share it and differ only in
// the command file and program.
class ExportDocDialog : public QDialog {
    Q_OBJECT

public:
    void accept() override;

    ExportCommand command() const;

protected:
    ExportDocDialog(DocumentProgram program, DocumentDialogServices services, QString urls, QWidget *parent);

private:
    void chooseSaveFolder();

    DocumentProgram m_program;
    DocumentDialogServices m_services;
    QString m_urls;
    QComboBox *m_template = nullptr; // 1014
    QCheckBox *m_pictures = nullptr; // 1027
    QCheckBox *m_summary = nullptr; // 1011
    QLineEdit *m_fileNumber = nullptr; // 1016
    QLineEdit *m_savePath = nullptr; // 1017
    QPushButton *m_chooseFolder = nullptr; // 1015
    QLineEdit *m_remark = nullptr; // 1026
};

class COutportDocDlg final : public ExportDocDialog {
    Q_OBJECT
public:
    COutportDocDlg(DocumentDialogServices services, QString urls, QWidget *parent = nullptr);
};

class CProcessDocDlg final : public ExportDocDialog {
    Q_OBJECT
public:
    CProcessDocDlg(DocumentDialogServices services, QString urls, QWidget *parent = nullptr);
};

} // namespace tarvic
