#pragma once

#include <QString>

class QWidget;

namespace tarvic {

// The file and folder choosers of the settings dialogs, which tests answer instead of a person.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // A folder, or empty when the operator cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &title) = 0;
    // The file of the embedded database: an existing one or the name of a new one; empty when the
    // operator cancelled.
    virtual QString chooseDatabaseFile(QWidget *parent, const QString &startPath) = 0;
};

// The platform's dialogs.
class WidgetFileChooser final : public FileChooser {
public:
    QString chooseFolder(QWidget *parent, const QString &title) override;
    QString chooseDatabaseFile(QWidget *parent, const QString &startPath) override;
};

} // namespace tarvic
