#pragma once

#include "documentdialogservices.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tarvic {

// "追加到文档": appends the selected articles to an existing document through the append
// program; remembers the source document and the summary switch for the next time.
class Zhuijia final : public QDialog {
    Q_OBJECT

public:
    Zhuijia(DocumentDialogServices services, QString urls, QWidget *parent = nullptr);

    void accept() override;

private:
    void chooseSourceDocument();

    DocumentDialogServices m_services;
    QString m_urls;
    QLineEdit *m_source = nullptr; // 1036
    QPushButton *m_chooseSource = nullptr; // 1001
    QCheckBox *m_pictures = nullptr; // 1011
    QCheckBox *m_summary = nullptr; // 1012
};

} // namespace tarvic
