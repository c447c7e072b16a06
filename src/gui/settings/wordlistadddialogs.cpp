/*
 * Builds the add dialogs of the word lists on one shared base. The base constructor makes the name
 * box; each derived constructor then creates its own boxes and calls layOut() once. OK leads to
 * the base accept(), which passes the file path to the derived append(), and that hands the typed
 * texts to the word list functions for writing. The caller learns from the dialog's result whether
 * an entry was added.
 */
#include "wordlistadddialogs.h"

#include "gui/tree/caddclassdialog.h"
#include "gui/mainwindow/userprompts.h"
#include "core/config/wordlists.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
WordAddDialog::WordAddDialog(const QString &objectName, const QString &title, const QString &nameId, QString listFile,
                             UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), m_file(std::move(listFile)), m_prompts(prompts)
{
    setObjectName(objectName);
    setWindowTitle(title);
    m_name = namedEdit(nameId);
}

QLineEdit *WordAddDialog::namedEdit(const QString &id)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(id);
    edit->setMinimumWidth(220);
    return edit;
}

// Called once, at the end of a derived constructor, when all boxes exist: it installs the dialog's
// top layout, and Qt refuses a second one.
void WordAddDialog::layOut(std::initializer_list<std::pair<QString, QWidget *>> fields, const QString &notesCaption,
                           const QStringList &notes)
{
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const auto &[label, field] : fields)
        form->addRow(label, field);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    if (!notes.isEmpty()) {
        auto *group = new QGroupBox(notesCaption, this);
        auto *groupLayout = new QVBoxLayout(group);
        for (const QString &text : notes) {
            auto *note = new QLabel(text, group);
            note->setWordWrap(true);
            groupLayout->addWidget(note);
        }
        layout->addWidget(group);
    }
    // The buttons are connected to QDialog::accept, which is virtual, so OK ends in the accept()
    // below.
    layout->addWidget(makeDialogButtons(this));
}

void WordAddDialog::accept()
{
    if (m_name->text().isEmpty())
        return;
    // A failed write returns before QDialog::accept(), so the typed texts stay for another try.
    if (!append(m_file)) {
        m_prompts.information(this, u"保存配置文件失败，请重试！"_s);
        return;
    }
    QDialog::accept();
}

CAddkeyword::CAddkeyword(QString keywordFile, UserPrompts &prompts, QWidget *parent)
    : WordAddDialog(u"CAddkeyword"_s, u"添加关键词"_s, u"1087"_s, std::move(keywordFile), prompts, parent)
{
    m_weight = namedEdit(u"1088"_s);
    m_level = new QSlider(Qt::Horizontal, this);
    m_level->setObjectName(u"1077"_s);
    m_level->setRange(0, 10);
    layOut({{u"关键词："_s, nameEdit()}, {u"预警权重："_s, m_weight}, {u"预警级别："_s, m_level}}, u"权重值说明："_s,
           {u"设定其关键词在整个页面出现多少次数才抓取！"_s});
}

bool CAddkeyword::append(const QString &listFile)
{
    return addKeyword(listFile, nameEdit()->text(), m_weight->text());
}

editoradd::editoradd(QString editorFile, UserPrompts &prompts, QWidget *parent)
    : WordAddDialog(u"editoradd"_s, u"编辑人员录入"_s, u"1005"_s, std::move(editorFile), prompts, parent)
{
    // Without notes layOut() makes no group box, and the empty caption goes unused.
    layOut({{u"请输入："_s, nameEdit()}}, {}, {});
}

bool editoradd::append(const QString &listFile)
{
    return addEditor(listFile, nameEdit()->text());
}

Onreplnameadd::Onreplnameadd(QString replaceFile, UserPrompts &prompts, QWidget *parent)
    : WordAddDialog(u"Onreplnameadd"_s, u"过滤字符添加"_s, u"1005"_s, std::move(replaceFile), prompts, parent)
{
    m_replacement = namedEdit(u"1006"_s);
    layOut({{u"字符："_s, nameEdit()}, {u"替换："_s, m_replacement}}, u"说明"_s,
           {u"例一：字符填“[组图]”，替换不填，标题中的“[组图]”被去掉。"_s,
            u"例二：字符填“新华网”，替换填“新华社”，标题中的“新华网”换成“新华社”。"_s});
}

bool Onreplnameadd::append(const QString &listFile)
{
    // The replacement may be empty here, as accept() tests only the name.
    return addReplaceRule(listFile, nameEdit()->text(), m_replacement->text());
}

} // namespace tarvic
