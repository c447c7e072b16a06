#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

class QBoxLayout;
class QCheckBox;
class QPushButton;
class QTableWidget;

namespace tarvic {

class UserPrompts;
class WordAddDialog;

// The list dialogs of the three word lists. The list shows the file with its last entry on top.
// The selected entry is the first column of the row the operator last selected; it survives
// refreshing and deleting. Deleting asks first, removes every entry of that name and confirms
// once for each entry removed.
class WordListDialog : public QDialog {
    Q_OBJECT

public:
    QTableWidget *list() const { return m_list; }
    const QString &selectedEntry() const { return m_selected; }

    void refresh();
    void addEntry();
    void deleteEntry();

protected:
    struct Setup {
        QString objectName;
        QString title;
        QList<std::pair<QString, int>> columns; // caption, width in pixels
        QString addedMessage;
        QString questionEnd; // after the entry in the delete question
    };
    WordListDialog(const Setup &setup, QString listFile, UserPrompts &prompts, QWidget *parent);

    virtual QList<QStringList> readRows(const QString &listFile) const = 0;
    virtual int removeAll(const QString &listFile, const QString &name) = 0;
    virtual std::unique_ptr<WordAddDialog> makeAddDialog(const QString &listFile, UserPrompts &prompts) = 0;

    QBoxLayout *mainLayout() const { return m_layout; }
    // A push button of the command row; the close button closes with Cancel.
    QPushButton *commandButton(QBoxLayout *row, const QString &id, const QString &text, void (WordListDialog::*command)());
    // A row of push buttons under the list; one without a command closes the dialog.
    struct ButtonCommand {
        QString id;
        QString text;
        void (WordListDialog::*command)();
    };
    void addButtonRow(std::initializer_list<ButtonCommand> commands);

private:
    void takeSelection();

    Setup m_setup;
    QString m_file;
    UserPrompts &m_prompts;
    QTableWidget *m_list = nullptr; // 1004
    QBoxLayout *m_layout = nullptr;
    QString m_selected;
};

// "关键字设置窗体": the keywords with their weights, and the global keyword check of global.xml,
// which is written the moment its box is clicked.
class CKeyword : public WordListDialog {
    Q_OBJECT

public:
    CKeyword(QString keywordFile, QString globalFile, UserPrompts &prompts, QWidget *parent = nullptr);
    QCheckBox *globalCheck() const { return m_globalCheck; }

protected:
    QList<QStringList> readRows(const QString &listFile) const override;
    int removeAll(const QString &listFile, const QString &name) override;
    std::unique_ptr<WordAddDialog> makeAddDialog(const QString &listFile, UserPrompts &prompts) override;

private:
    void storeGlobalCheck(bool on);

    QString m_globalFile;
    QCheckBox *m_globalCheck = nullptr; // 1091
};

// "编辑人员管理": the responsible editors, listed with their stored prefix.
class zereneditor : public WordListDialog {
    Q_OBJECT

public:
    zereneditor(QString editorFile, UserPrompts &prompts, QWidget *parent = nullptr);

protected:
    QList<QStringList> readRows(const QString &listFile) const override;
    int removeAll(const QString &listFile, const QString &name) override;
    std::unique_ptr<WordAddDialog> makeAddDialog(const QString &listFile, UserPrompts &prompts) override;
};

// "字符过滤设置": the replace rules of article titles.
class Onreplname : public WordListDialog {
    Q_OBJECT

public:
    Onreplname(QString replaceFile, UserPrompts &prompts, QWidget *parent = nullptr);

protected:
    QList<QStringList> readRows(const QString &listFile) const override;
    int removeAll(const QString &listFile, const QString &name) override;
    std::unique_ptr<WordAddDialog> makeAddDialog(const QString &listFile, UserPrompts &prompts) override;
};

} // namespace tarvic
