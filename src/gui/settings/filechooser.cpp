#include "filechooser.h"

#include <QFileDialog>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QString WidgetFileChooser::chooseFolder(QWidget *parent, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

QString WidgetFileChooser::chooseDatabaseFile(QWidget *parent, const QString &startPath)
{
    // A save dialog, so that a name that does not exist yet can be given: the database is made
    // at the first connection. Choosing an existing file opens it, it is never replaced.
    return QFileDialog::getSaveFileName(parent, u"选择数据库文件"_s, startPath,
                                        u"数据库文件 (*.db *.sqlite *.sqlite3);;所有文件 (*)"_s, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace tarvic
