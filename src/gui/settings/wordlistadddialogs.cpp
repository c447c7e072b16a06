#include "wordlistadddialogs.h"

#include "caddclassdialog.h"
#include "userprompts.h"
#include "wordlists.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QLineEdit *namedEdit(QWidget *parent, const QString &id)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(id);
    edit->setMinimumWidth(220);
    return edit;
}

QFormLayout *rightAlignedForm()
{
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

QLabel *wrappedNote(const QString &text, QWidget *parent)
{
    auto *note = new QLabel(text, parent);
    note->setWordWrap(true);
    return note;
}

} // namespace

WordAddDialog::WordAddDialog(QString listFile, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), m_file(std::move(listFile)), m_prompts(prompts)
{
}

void WordAddDialog::accept()
{
    if (entryName().isEmpty())
        return;
    if (!append(m_file)) {
        m_prompts.information(this, u"保存配置文件失败，请重试！"_s);
        return;
    }
    QDialog::accept();
}

CAddkeyword::CAddkeyword(QString keywordFile, UserPrompts &prompts, QWidget *parent)
    : WordAddDialog(std::move(keywordFile), prompts, parent)
{
    setObjectName(u"CAddkeyword"_s);
    setWindowTitle(u"添加关键词"_s);
    m_name = namedEdit(this, u"1087"_s);
    m_weight = namedEdit(this, u"1088"_s);
    m_level = new QSlider(Qt::Horizontal, this);
    m_level->setObjectName(u"1077"_s);
    m_level->setRange(0, 10);

    auto *form = rightAlignedForm();
    form->addRow(u"关键词："_s, m_name);
    form->addRow(u"预警权重："_s, m_weight);
    form->addRow(u"预警级别："_s, m_level);
    auto *explanation = new QGroupBox(u"权重值说明："_s, this);
    auto *explanationLayout = new QVBoxLayout(explanation);
    explanationLayout->addWidget(wrappedNote(u"设定其关键词在整个页面出现多少次数才抓取！"_s, explanation));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(explanation);
    layout->addWidget(makeDialogButtons(this));
}

QString CAddkeyword::entryName() const
{
    return m_name->text();
}

bool CAddkeyword::append(const QString &listFile)
{
    return addKeyword(listFile, m_name->text(), m_weight->text());
}

editoradd::editoradd(QString editorFile, UserPrompts &prompts, QWidget *parent)
    : WordAddDialog(std::move(editorFile), prompts, parent)
{
    setObjectName(u"editoradd"_s);
    setWindowTitle(u"编辑人员录入"_s);
    m_name = namedEdit(this, u"1005"_s);
    auto *form = rightAlignedForm();
    form->addRow(u"请输入："_s, m_name);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(makeDialogButtons(this));
}

QString editoradd::entryName() const
{
    return m_name->text();
}

bool editoradd::append(const QString &listFile)
{
    return addEditor(listFile, m_name->text());
}

Onreplnameadd::Onreplnameadd(QString replaceFile, UserPrompts &prompts, QWidget *parent)
    : WordAddDialog(std::move(replaceFile), prompts, parent)
{
    setObjectName(u"Onreplnameadd"_s);
    setWindowTitle(u"过滤字符添加"_s);
    m_name = namedEdit(this, u"1005"_s);
    m_replacement = namedEdit(this, u"1006"_s);
    auto *form = rightAlignedForm();
    form->addRow(u"字符："_s, m_name);
    form->addRow(u"替换："_s, m_replacement);
    auto *examples = new QGroupBox(u"说明"_s, this);
    auto *examplesLayout = new QVBoxLayout(examples);
    examplesLayout->addWidget(
        wrappedNote(u"例一：字符填“[组图]”，替换不填，标题中的“[组图]”被去掉。"_s, examples));
    examplesLayout->addWidget(
        wrappedNote(u"例二：字符填“新华网”，替换填“新华社”，标题中的“新华网”换成“新华社”。"_s, examples));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(examples);
    layout->addWidget(makeDialogButtons(this));
}

QString Onreplnameadd::entryName() const
{
    return m_name->text();
}

bool Onreplnameadd::append(const QString &listFile)
{
    return addReplaceRule(listFile, m_name->text(), m_replacement->text());
}

} // namespace tarvic
