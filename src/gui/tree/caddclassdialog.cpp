/*
 * Provides the dialogs for naming a new category and renaming an existing one, and the OK and
 * Cancel buttons that other dialogs share. Both name dialogs build the same form and clean the
 * typed name in categoryName(); accept() checks that cleaned name, and the caller reads the same
 * one after OK.
 */
#include "caddclassdialog.h"

#include "gui/mainwindow/userprompts.h"

#include "core/config/xmldocument.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// An empty caption selects the default one. The connections reach the dialog's own accept(), as it
// is virtual, so a dialog can refuse OK there. The dialog owns the buttons.
QDialogButtonBox *makeDialogButtons(QDialog *dialog, const QString &okText, const QString &cancelText)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    ok->setText(okText.isEmpty() ? u"确定"_s : okText);
    ok->setObjectName(u"1"_s);
    cancel->setText(cancelText.isEmpty() ? u"取消"_s : cancelText);
    cancel->setObjectName(u"2"_s);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

namespace {

QLineEdit *buildNameForm(QDialog *dialog, const QString &title)
{
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *form = new QFormLayout;
    auto *edit = new QLineEdit(dialog);
    edit->setObjectName(u"1005"_s);
    edit->setMinimumWidth(220);
    form->addRow(new QLabel(u"分类名："_s, dialog), edit);
    layout->addLayout(form);
    layout->addWidget(makeDialogButtons(dialog));
    return edit;
}

} // namespace

CAddClassDialog::CAddClassDialog(ChildEntries siblings, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), m_siblings(std::move(siblings)), m_prompts(prompts)
{
    setObjectName(u"CAddClassDialog"_s);
    m_name = buildNameForm(this, u"添加分类"_s);
}

QString CAddClassDialog::categoryName() const
{
    // Characters are dropped before trimming, since dropping one can bare a blank: a control
    // character followed by “ abc” becomes “abc”.
    return withoutNonXmlCharacters(m_name->text()).trimmed();
}

void CAddClassDialog::accept()
{
    const QString name = categoryName();
    if (name.isEmpty()) {
        m_prompts.information(this, u"请输入类别名！"_s);
        return;
    }
    // Compares with the siblings handed over when the dialog was made.
    if (findByName(m_siblings, name)) {
        m_prompts.information(this, u"类别名称重复，请修改后再试！"_s);
        return;
    }
    QDialog::accept();
}

CRe_ClassDlg::CRe_ClassDlg(const QString &currentName, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), m_prompts(prompts)
{
    setObjectName(u"CRe_ClassDlg"_s);
    m_name = buildNameForm(this, u"修改分类"_s);
    m_name->setText(currentName);
}

QString CRe_ClassDlg::categoryName() const
{
    return withoutNonXmlCharacters(m_name->text()).trimmed();
}

// Only an empty name is refused here; this dialog is given no siblings to compare with.
void CRe_ClassDlg::accept()
{
    if (categoryName().isEmpty()) {
        m_prompts.information(this, u"请输入类别名！"_s);
        return;
    }
    QDialog::accept();
}

} // namespace tarvic
