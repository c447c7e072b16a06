#include "filechooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QString runFileDialog(QWidget *parent, const FileRequest &request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.startFolder.isEmpty())
        dialog.setDirectory(request.startFolder);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // Offered with its suffix: a bare "data" would select a folder of that name instead.
    if (!request.defaultName.isEmpty() && !request.defaultSuffix.isEmpty() && !request.defaultName.contains(u'.'))
        dialog.selectFile(request.defaultName + u'.' + request.defaultSuffix);
    else if (!request.defaultName.isEmpty())
        dialog.selectFile(request.defaultName);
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

QString WidgetFileChooser::chooseFolder(QWidget *parent, const QString &title, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

QString WidgetFileChooser::chooseDatabaseFile(QWidget *parent, const QString &startPath)
{
    // A save dialog, so that a name that does not exist yet can be given: the database is made
    // at the first connection. Choosing an existing file opens it, it is never replaced.
    return QFileDialog::getSaveFileName(parent, u"选择数据库文件"_s, startPath,
                                        u"数据库文件 (*.db *.sqlite *.sqlite3);;所有文件 (*)"_s, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString userDocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace tarvic
