#include "filechoosers.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace tarvic {

QString WidgetFileChoosers::chooseFolder(QWidget *parent, const QString &title, const QString &startFolder)
{
    return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(parent, title, startFolder));
}

QString WidgetFileChoosers::chooseOpenFile(QWidget *parent, const QString &filter, const QString &startFolder)
{
    return QDir::toNativeSeparators(QFileDialog::getOpenFileName(parent, QString(), startFolder, filter));
}

QString userDocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace tarvic
