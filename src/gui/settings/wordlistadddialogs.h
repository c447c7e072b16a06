#pragma once

#include <QDialog>
#include <QStringList>

#include <initializer_list>
#include <utility>

class QLineEdit;
class QSlider;

namespace tarvic {

class UserPrompts;

// The add dialogs of the three word lists. Each refuses an empty name without a word, appends
// the entry to its file and closes with OK only once the file is written; a failed write is
// reported and the dialog stays open.
class WordAddDialog : public QDialog {
    Q_OBJECT

public:
    void accept() override;

protected:
    // nameId: the objectName of the name's edit box.
    WordAddDialog(const QString &objectName, const QString &title, const QString &nameId, QString listFile,
                  UserPrompts &prompts, QWidget *parent);
    virtual bool append(const QString &listFile) = 0;

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *namedEdit(const QString &id);
    // The labelled fields, then the notes under a caption, then 确定 and 取消.
    void layOut(std::initializer_list<std::pair<QString, QWidget *>> fields, const QString &notesCaption,
                const QStringList &notes);

private:
    QString m_file;
    UserPrompts &m_prompts;
    QLineEdit *m_name = nullptr;
};

// "添加关键词": a keyword and its warning weight (free text).
class CAddkeyword : public WordAddDialog {
    Q_OBJECT

public:
    CAddkeyword(QString keywordFile, UserPrompts &prompts, QWidget *parent = nullptr);

protected:
    bool append(const QString &listFile) override;

private:
    QLineEdit *m_weight = nullptr; // 1088
    QSlider *m_level = nullptr; // 1077, shown only: its position is not stored
};

// "编辑人员录入": a responsible editor, stored with the editor prefix.
class editoradd : public WordAddDialog {
    Q_OBJECT

public:
    editoradd(QString editorFile, UserPrompts &prompts, QWidget *parent = nullptr);

protected:
    bool append(const QString &listFile) override;
};

// "过滤字符添加": a text and its replacement (empty removes the text).
class Onreplnameadd : public WordAddDialog {
    Q_OBJECT

public:
    Onreplnameadd(QString replaceFile, UserPrompts &prompts, QWidget *parent = nullptr);

protected:
    bool append(const QString &listFile) override;

private:
    QLineEdit *m_replacement = nullptr; // 1006
};

} // namespace tarvic
