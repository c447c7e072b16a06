#pragma once

#include "cxtreectrl.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;

namespace tarvic {

class UserPrompts;

// "添加分类": the name of a new category under a parent.
class CAddClassDialog : public QDialog {
    Q_OBJECT

public:
    CAddClassDialog(ChildEntries siblings, UserPrompts &prompts, QWidget *parent = nullptr);
    QString categoryName() const;
    QLineEdit *nameEdit() const { return m_name; }
    void accept() override;

private:
    ChildEntries m_siblings;
    UserPrompts &m_prompts;
    QLineEdit *m_name = nullptr;
};

// "修改分类": a category's new name.
class CRe_ClassDlg : public QDialog {
    Q_OBJECT

public:
    CRe_ClassDlg(const QString &currentName, UserPrompts &prompts, QWidget *parent = nullptr);
    QString categoryName() const;
    QLineEdit *nameEdit() const { return m_name; }
    void accept() override;

private:
    UserPrompts &m_prompts;
    QLineEdit *m_name = nullptr;
};

// The OK and Cancel buttons of the station's dialogs, objectNames "1" and "2".
QDialogButtonBox *makeDialogButtons(QDialog *dialog, const QString &okText = {}, const QString &cancelText = {});

} // namespace tarvic
