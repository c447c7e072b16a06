#pragma once

#include "documentdialogservices.h"

#include <QDialog>

class QTableWidget;

namespace tarvic {

// "模板窗口": the template catalogue as a list, the last template of the file at the top; add,
// delete and refresh.
class CMoban_list_dlg final : public QDialog {
    Q_OBJECT

public:
    explicit CMoban_list_dlg(DocumentDialogServices services, QWidget *parent = nullptr);

    void refill();
    void addTemplate();
    void deleteSelected();

    QTableWidget *list() const { return m_list; }

private:
    DocumentDialogServices m_services;
    QTableWidget *m_list = nullptr; // 1018
};

} // namespace tarvic
