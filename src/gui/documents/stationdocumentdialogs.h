#pragma once

#include "gui/results/articlecommands.h"
#include "documentdialogservices.h"
#include "gui/common/filechooser.h"

#include <memory>

namespace tarvic {

// The document dialogs as the result pages, the article pages and the main window open them.
class StationDocumentDialogs final : public DocumentDialogs {
public:
    // Without choosers in the services the desktop's file dialogs are used.
    explicit StationDocumentDialogs(DocumentDialogServices services);

    // Export, processing or append of the selection; nothing is opened for an empty selection.
    bool run(Kind kind, const ArticleSelection &selection, QWidget *parent) override;

    void addTemplate(QWidget *parent);
    void showTemplateList(QWidget *parent);

private:
    // Answers every chooser as cancelled when the window hands no file chooser.
    FileChooser m_cancellingFiles;
    DocumentDialogServices m_services;
};

} // namespace tarvic
