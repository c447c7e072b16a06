#include "stationdocumentdialogs.h"

#include "cadd_moban_dialog.h"
#include "cmoban_list_dlg.h"
#include "exportdocdialog.h"
#include "gui/mainwindow/userprompts.h"
#include "zhuijia.h"

namespace tarvic {

StationDocumentDialogs::StationDocumentDialogs(DocumentDialogServices services) : m_services(std::move(services))
{
    if (!m_services.files)
        m_services.files = &m_cancellingFiles;
}

bool StationDocumentDialogs::run(Kind kind, const ArticleSelection &selection, QWidget *parent)
{
    if (selection.urls.isEmpty())
        return false;
    switch (kind) {
    case Kind::Export: {
        COutportDocDlg dialog(m_services, selection.urls, parent);
        return m_services.prompts->runModal(dialog) == QDialog::Accepted;
    }
    case Kind::Process: {
        CProcessDocDlg dialog(m_services, selection.urls, parent);
        return m_services.prompts->runModal(dialog) == QDialog::Accepted;
    }
    case Kind::Append: {
        Zhuijia dialog(m_services, selection.urls, parent);
        return m_services.prompts->runModal(dialog) == QDialog::Accepted;
    }
    }
    return false;
}

void StationDocumentDialogs::addTemplate(QWidget *parent)
{
    CAdd_moban_dialog dialog(m_services, parent);
    m_services.prompts->runModal(dialog);
}

void StationDocumentDialogs::showTemplateList(QWidget *parent)
{
    CMoban_list_dlg dialog(m_services, parent);
    m_services.prompts->runModal(dialog);
}

} // namespace tarvic
