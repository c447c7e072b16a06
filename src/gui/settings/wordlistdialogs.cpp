/*
 * Shows a word list file in a table and lets the operator add, delete and reload entries. The base
 * class holds the table and the whole course of each command; the derived classes supply only the
 * reading, the removing and the matching add dialog. The file is the one source of truth: every
 * change is written there first and the table is then rebuilt from it by refresh(). Between
 * commands the only state carried along is the selected name, which deleting works on.
 */
#include "wordlistdialogs.h"

#include "core/config/appsettings.h"
#include "gui/common/guilog.h"
#include "gui/mainwindow/userprompts.h"
#include "wordlistadddialogs.h"
#include "core/config/wordlists.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// Leaves the table empty, because readRows() is still pure virtual while the base is being built.
// Each derived constructor calls refresh() itself, after adding its buttons below the table.
WordListDialog::WordListDialog(const Setup &setup, QString listFile, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), m_setup(setup), m_file(std::move(listFile)), m_prompts(prompts)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.title);

    m_list = new QTableWidget(0, int(setup.columns.size()), this);
    m_list->setObjectName(u"1004"_s);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    int width = 0;
    for (int column = 0; column < setup.columns.size(); ++column) {
        m_list->setHorizontalHeaderItem(column, new QTableWidgetItem(setup.columns[column].first));
        m_list->setColumnWidth(column, setup.columns[column].second);
        // For the keyword list this adds up to 320 + 65 = 385 pixels, before the frame and scroll
        // bar are added.
        width += setup.columns[column].second;
    }
    // The columns fit without a horizontal scroll bar, beside a vertical one.
    m_list->setMinimumSize(width + 2 * m_list->frameWidth() + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2,
                           260);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &WordListDialog::takeSelection);

    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_list);
}

void WordListDialog::takeSelection()
{
    const QList<QTableWidgetSelectionRange> ranges = m_list->selectedRanges();
    if (ranges.isEmpty())
        return; // a refresh empties the list; the entry stays what it was
    // Column 0 is read whichever cell was clicked, since its text is the name that removeAll() is
    // given.
    if (const QTableWidgetItem *item = m_list->item(ranges.first().topRow(), 0))
        m_selected = item->text();
}

// Rebuilds the table from the file. Each row is inserted at the top, so entries A, B, C in the
// file appear as C, B, A. Emptying the table also drops the highlighted row, but takeSelection()
// keeps the name.
void WordListDialog::refresh()
{
    m_list->setRowCount(0);
    for (const QStringList &row : readRows(m_file)) {
        m_list->insertRow(0);
        // Surplus values are ignored, and a short row leaves cells without an item, which is why
        // items are tested for null elsewhere.
        for (int column = 0; column < row.size() && column < m_list->columnCount(); ++column)
            m_list->setItem(0, column, new QTableWidgetItem(row[column]));
    }
}

// Runs the add dialog, which is accepted only once the entry is in the file, so the refresh
// already finds it. The dialog has this window as parent but belongs to the unique_ptr, which
// destroys it on return.
void WordListDialog::addEntry()
{
    const std::unique_ptr<WordAddDialog> dialog = makeAddDialog(m_file, m_prompts);
    if (m_prompts.runModal(*dialog) != QDialog::Accepted)
        return;
    refresh();
    m_prompts.information(this, m_setup.addedMessage);
}

// Works on the remembered name, not on the highlighted row, so it also acts when a refresh has
// cleared the highlight. The name is kept afterwards: deleting it a second time removes 0 entries,
// finds no such row and ends without a message.
void WordListDialog::deleteEntry()
{
    if (m_selected.isEmpty())
        return;
    if (!m_prompts.question(this, u"是否删除"_s + m_selected + m_setup.questionEnd))
        return;
    const int removed = removeAll(m_file, m_selected);
    // With three entries of the same name this shows three boxes; with none it is skipped and the
    // check below decides what to report.
    for (int i = 0; i < removed; ++i)
        m_prompts.information(this, u"删除成功！"_s);
    refresh();
    if (removed > 0)
        return;
    // Nothing removed: either the entry was gone already, which is no news, or the file could
    // not be written, which must not pass for a deletion.
    for (int row = 0; row < m_list->rowCount(); ++row) {
        // The table has just been read from the file again, so a row with this name means that the
        // entry is still stored.
        if (m_list->item(row, 0) && m_list->item(row, 0)->text() == m_selected) {
            qCWarning(lcGui) << "word list entry not deleted: the file could not be written" << m_file;
            m_prompts.information(this, u"保存配置文件失败，请重试！"_s);
            return;
        }
    }
}

// Makes a button and adds it to the row. A null command leaves it unconnected, and the caller must
// then connect it itself.
QPushButton *WordListDialog::commandButton(QBoxLayout *row, const QString &id, const QString &text,
                                           void (WordListDialog::*command)())
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(id);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then set
    // off a command such as deleting.
    button->setAutoDefault(false);
    if (command)
        connect(button, &QPushButton::clicked, this, command);
    row->addWidget(button);
    return button;
}

void WordListDialog::addButtonRow(std::initializer_list<ButtonCommand> commands)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (const ButtonCommand &command : commands) {
        QPushButton *button = commandButton(row, command.id, command.text, command.command);
        // Closing goes through reject(), so the dialog's result is Cancel even after entries were
        // changed; those changes are already in the file.
        if (!command.command)
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
    }
    m_layout->addLayout(row);
}

// ---- keywords -----------------------------------------------------------------------------------

CKeyword::CKeyword(QString keywordFile, QString globalFile, UserPrompts &prompts, QWidget *parent)
    : WordListDialog({u"CKeyword"_s, u"关键字设置窗体"_s, {{u"关键词"_s, 320}, {u"权重"_s, 65}}, u"添加关键词成功！"_s, u"?"_s},
                     std::move(keywordFile), prompts, parent)
    , m_globalFile(std::move(globalFile))
{
    // The three commands stand on the dialog's menu bar itself.
    auto *menuBar = new QMenuBar(this);
    // Ties a menu entry to one of the base class commands, the same ones that the other lists
    // offer as push buttons.
    auto addCommand = [this, menuBar](const QString &text, const QString &id, void (WordListDialog::*command)()) {
        QAction *action = menuBar->addAction(text);
        action->setObjectName(id);
        connect(action, &QAction::triggered, this, command);
    };
    addCommand(u"添加关键词(&A)"_s, u"32855"_s, &WordListDialog::addEntry);
    addCommand(u"删除关键词(&D)"_s, u"32857"_s, &WordListDialog::deleteEntry);
    addCommand(u"刷新列表(&R)"_s, u"32860"_s, &WordListDialog::refresh);
    mainLayout()->setMenuBar(menuBar);

    m_globalCheck = new QCheckBox(u"是否启用全局关键词检测"_s, this);
    m_globalCheck->setObjectName(u"1091"_s);
    // Uses clicked, not toggled: setChecked() at the end of the constructor does not emit clicked,
    // so loading the stored state does not write it back.
    connect(m_globalCheck, &QCheckBox::clicked, this, &CKeyword::storeGlobalCheck);
    auto *row = new QHBoxLayout;
    row->addWidget(m_globalCheck);
    row->addStretch();
    QPushButton *close = commandButton(row, u"1090"_s, u"关闭"_s, nullptr);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    mainLayout()->addLayout(row);

    refresh();
    m_globalCheck->setChecked(readUseKeyword(m_globalFile));
}

// A failed write is only logged; the box keeps the state the operator clicked.
void CKeyword::storeGlobalCheck(bool on)
{
    if (!writeUseKeyword(m_globalFile, on))
        qCWarning(lcGui) << "global keyword check not stored" << m_globalFile;
}

// The order of the values must match the columns named in the constructor, with the name first,
// because takeSelection() takes column 0 as the key for deleting.
QList<QStringList> CKeyword::readRows(const QString &listFile) const
{
    QList<QStringList> rows;
    for (const KeywordEntry &entry : readKeywords(listFile))
        rows.append({entry.name, entry.weight});
    return rows;
}

int CKeyword::removeAll(const QString &listFile, const QString &name)
{
    return removeKeywords(listFile, name);
}

std::unique_ptr<WordAddDialog> CKeyword::makeAddDialog(const QString &listFile, UserPrompts &prompts)
{
    return std::make_unique<CAddkeyword>(listFile, prompts, this);
}

// ---- editors ------------------------------------------------------------------------------------

zereneditor::zereneditor(QString editorFile, UserPrompts &prompts, QWidget *parent)
    : WordListDialog({u"zereneditor"_s, u"编辑人员管理"_s, {{u"字符"_s, 620}}, u"添加成功！"_s, {}},
                     std::move(editorFile), prompts, parent)
{
    addButtonRow({{u"5"_s, u"添加"_s, &WordListDialog::addEntry},
                  {u"1"_s, u"删除"_s, &WordListDialog::deleteEntry},
                  {u"3"_s, u"刷新"_s, &WordListDialog::refresh},
                  {u"2"_s, u"取消"_s, nullptr}});
    refresh();
}

QList<QStringList> zereneditor::readRows(const QString &listFile) const
{
    QList<QStringList> rows;
    // The texts go into the table as read, so a selected one reaches removeEditors() in the same
    // form.
    for (const QString &name : readEditors(listFile))
        rows.append({name});
    return rows;
}

int zereneditor::removeAll(const QString &listFile, const QString &name)
{
    return removeEditors(listFile, name);
}

std::unique_ptr<WordAddDialog> zereneditor::makeAddDialog(const QString &listFile, UserPrompts &prompts)
{
    return std::make_unique<editoradd>(listFile, prompts, this);
}

// ---- replace rules ------------------------------------------------------------------------------

Onreplname::Onreplname(QString replaceFile, UserPrompts &prompts, QWidget *parent)
    : WordListDialog({u"Onreplname"_s, u"字符过滤设置"_s, {{u"字符"_s, 320}, {u"替换字符"_s, 320}}, u"添加成功！"_s, {}},
                     std::move(replaceFile), prompts, parent)
{
    addButtonRow({{u"1"_s, u"添加"_s, &WordListDialog::addEntry},
                  {u"3"_s, u"删除"_s, &WordListDialog::deleteEntry},
                  {u"4"_s, u"刷新"_s, &WordListDialog::refresh},
                  {u"2"_s, u"退出"_s, nullptr}});
    refresh();
}

QList<QStringList> Onreplname::readRows(const QString &listFile) const
{
    QList<QStringList> rows;
    // An empty replacement is shown as a placeholder text, so a rule that turns “[组图]” into
    // nothing does not look unfinished. The placeholder stands only in the second column and never
    // becomes the name to delete.
    for (const ReplaceRule &rule : readReplaceRules(listFile))
        rows.append({rule.name, rule.replname.isEmpty() ? u"空字符串"_s : rule.replname});
    return rows;
}

int Onreplname::removeAll(const QString &listFile, const QString &name)
{
    return removeReplaceRules(listFile, name);
}

std::unique_ptr<WordAddDialog> Onreplname::makeAddDialog(const QString &listFile, UserPrompts &prompts)
{
    // The add dialog gets this list as its parent, while ownership passes to addEntry().
    return std::make_unique<Onreplnameadd>(listFile, prompts, this);
}

} // namespace tarvic
