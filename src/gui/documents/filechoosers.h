#pragma once

#include <QString>

class QWidget;

namespace tarvic {

// The file and folder choosers of the document dialogs, a seam tests answer instead of a person.
class FileChoosers {
public:
    virtual ~FileChoosers() = default;
    // A folder chooser showing folders of the file system only; empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder) = 0;
    // An open-file chooser; filter in Qt's form ("Word (*.docx);;All files (*)"). Empty when
    // cancelled.
    virtual QString chooseOpenFile(QWidget *parent, const QString &filter, const QString &startFolder) = 0;
};

class WidgetFileChoosers final : public FileChoosers {
public:
    QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder) override;
    QString chooseOpenFile(QWidget *parent, const QString &filter, const QString &startFolder) override;
};

// Where file choosers start: the operator's documents folder.
QString userDocumentsFolder();

} // namespace tarvic
