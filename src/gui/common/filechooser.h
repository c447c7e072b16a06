#pragma once

#include <QString>

class QWidget;

namespace tarvic {

// What a file dialog is asked for. Empty fields leave the dialog's own defaults.
struct FileRequest {
    QString defaultName; // the file name offered first
    QString defaultSuffix; // added to a name typed without one, without the dot
    QString filter; // Qt filter text, "XML(*.xml);;*.*"
    QString startFolder; // where the dialog opens
};

// Every file and folder dialog of the desktop program goes through here, so that tests can
// answer them. An empty result is a cancelled dialog; a test answers only what it asks for, every
// other dialog counts as cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Asks before an existing file is replaced.
    virtual QString saveFileName(QWidget *parent, const FileRequest &request) { return {}; }
    virtual QString openFileName(QWidget *parent, const FileRequest &request) { return {}; }
    // A folder chooser showing folders only.
    virtual QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder) { return {}; }
    // The file of the embedded database: an existing one or the name of a new one.
    virtual QString chooseDatabaseFile(QWidget *parent, const QString &startPath) { return {}; }
};

class WidgetFileChooser final : public FileChooser {
public:
    QString saveFileName(QWidget *parent, const FileRequest &request) override;
    QString openFileName(QWidget *parent, const FileRequest &request) override;
    QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder) override;
    QString chooseDatabaseFile(QWidget *parent, const QString &startPath) override;
};

// Where file choosers of documents start: the operator's documents folder.
QString userDocumentsFolder();

} // namespace tarvic
