#pragma once

#include <QString>

class QWidget;

namespace tarvic {

// What a file dialog is asked for. Empty fields leave the dialog's own defaults.
struct FileRequest {
    QString defaultName; // the file name offered first
    QString defaultSuffix; // added to a name typed without one, without the dot
    QString filter; // Qt filter text, "XML(*.xml);;*.*"
};

// Every file dialog of the desktop program goes through here, so that tests can answer them.
// An empty result is a cancelled dialog.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Asks before an existing file is replaced.
    virtual QString saveFileName(QWidget *parent, const FileRequest &request) = 0;
    virtual QString openFileName(QWidget *parent, const FileRequest &request) = 0;
};

class WidgetFileChooser final : public FileChooser {
public:
    QString saveFileName(QWidget *parent, const FileRequest &request) override;
    QString openFileName(QWidget *parent, const FileRequest &request) override;
};

} // namespace tarvic
