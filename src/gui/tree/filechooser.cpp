/*
 * Shows a modal Qt file dialog and returns the one path chosen. Saving and opening share
 * runFileDialog() and differ only in the accept mode passed to it.
 */
#include "filechooser.h"

#include <QFileDialog>

namespace tarvic {
namespace {

QString runFileDialog(QWidget *parent, const FileRequest &request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // Saving must accept a name that does not exist yet; opening takes one existing file.
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // Offered with its suffix: a bare "data" would select a folder of that name instead.
    if (!request.defaultName.isEmpty() && !request.defaultSuffix.isEmpty() && !request.defaultName.contains(u'.'))
        dialog.selectFile(request.defaultName + u'.' + request.defaultSuffix);
    else if (!request.defaultName.isEmpty())
        dialog.selectFile(request.defaultName);
    // exec() blocks until the dialog closes. Cancelling gives the empty string that callers test
    // with isEmpty() before touching a file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString WidgetFileChooser::saveFileName(QWidget *parent, const FileRequest &request)
{
    return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

QString WidgetFileChooser::openFileName(QWidget *parent, const FileRequest &request)
{
    return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

} // namespace tarvic
