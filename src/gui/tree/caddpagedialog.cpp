/*
 * Lets the operator enter or change a monitored page and turns the boxes into a TaskNode. In
 * Modify mode load() fills the boxes from the given node; in Add mode defaults are set. When the
 * address box is left, a feed lookup runs beside the window and may offer feeds to use in place of
 * the page. The last looked-up address and the known feed address tie these steps together. On OK,
 * accept() checks the entries, builds the result and marks it as a feed if the address still is
 * the known one.
 */
#include "caddpagedialog.h"

#include "core/crawl/addresshelpers.h"
#include "gui/common/besidewindow.h"
#include "caddclassdialog.h"
#include "core/crawl/feeddiscovery.h"
#include "core/config/oledate.h"
#include "gui/mainwindow/userprompts.h"

#include "core/config/xmldocument.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// Lists 1 to last in order, so number n stands at index n - 1, which selectEntry() relies on.
QComboBox *numberList(QWidget *parent, const QString &id, int last)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(id);
    for (int i = 1; i <= last; ++i)
        combo->addItem(QString::number(i));
    // Qt selects the first item added to an empty combo box. This takes it back, so currentText()
    // stays empty until a number is picked or loaded.
    combo->setCurrentIndex(-1);
    combo->setMaxVisibleItems(12);
    return combo;
}

QCheckBox *checkBox(QWidget *parent, const QString &id, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(id);
    return box;
}

// Entry number `text` (1-based) of the list, when there is one.
void selectEntry(QComboBox *combo, const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // “5” selects index 4; “0”, “abc” or “101” in a list of 100 leave the choice as it was.
    if (ok && number >= 1 && number <= combo->count())
        combo->setCurrentIndex(number - 1);
}

} // namespace

// The edited item serves only for comparison in accept(), and the current node is read only in
// Modify mode.
CAddPageDialog::CAddPageDialog(Mode mode, const TaskNode &current, ChildEntries siblings,
                               const QTreeWidgetItem *edited, const QStringList &editors, UserPrompts &prompts,
                               QWidget *parent)
    : QDialog(parent), m_mode(mode), m_siblings(std::move(siblings)), m_edited(edited), m_prompts(prompts)
{
    setObjectName(u"CAddPageDialog"_s);
    setWindowTitle(mode == Mode::Modify ? u"修改监控页"_s : u"添加监测页"_s);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"1104"_s);
    m_address = new QLineEdit(this);
    m_address->setObjectName(u"1105"_s);
    m_address->setMinimumWidth(320);
    grid->addWidget(new QLabel(u"名称："_s, this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 3);
    grid->addWidget(new QLabel(u"网址："_s, this), 1, 0);
    grid->addWidget(m_address, 1, 1, 1, 3);

    m_useCycle = checkBox(this, u"1102"_s, u"每"_s);
    m_cycle = numberList(this, u"1103"_s, 100);
    grid->addWidget(m_useCycle, 2, 0);
    grid->addWidget(m_cycle, 2, 1);
    grid->addWidget(new QLabel(u"分钟更新一次"_s, this), 2, 2);

    m_keyword = checkBox(this, u"1088"_s, u"是否启用关键词监测"_s);
    grid->addWidget(m_keyword, 3, 0, 1, 4);

    m_useEditor = checkBox(this, u"1111"_s, u"选"_s);
    m_editor = new QComboBox(this);
    m_editor->setObjectName(u"1110"_s);
    m_editor->setMinimumContentsLength(12);
    // Each name goes to the top, so the list shows the file's names last first.
    for (const QString &editor : editors)
        m_editor->insertItem(0, editor);
    m_editor->setCurrentIndex(-1);
    grid->addWidget(m_useEditor, 4, 0);
    grid->addWidget(m_editor, 4, 1);
    grid->addWidget(new QLabel(u"为责任编辑"_s, this), 4, 2);

    // Weights and the filter-word helpers are kept but not offered.
    m_useWeight = checkBox(this, u"1109"_s, u"设"_s);
    m_weight = numberList(this, u"1108"_s, 10);
    auto *weightLabel = new QLabel(u"为权重值"_s, this);
    auto *more1 = new QPushButton(u"..."_s, this);
    more1->setObjectName(u"1001"_s);
    auto *more2 = new QPushButton(u"..."_s, this);
    more2->setObjectName(u"1002"_s);
    auto *filterWords = new QComboBox(this);
    filterWords->setObjectName(u"1051"_s);
    auto *filterLabel = new QLabel(u"过滤词："_s, this);
    // These widgets are in no layout and would otherwise appear at the dialog's corner. The weight
    // boxes still work unseen: load() fills them and accept() reads them, so a stored weight of 7
    // survives a change to the page.
    for (QWidget *hidden : std::initializer_list<QWidget *>{m_useWeight, m_weight, weightLabel, more1, more2, filterWords, filterLabel})
        hidden->hide();

    m_noTemplate = checkBox(this, u"1106"_s, u"不使用模板"_s);
    grid->addWidget(m_noTemplate, 5, 0, 1, 4);
    m_template = new QPlainTextEdit(this);
    m_template->setObjectName(u"1107"_s);
    m_template->setFixedHeight(90);
    grid->addWidget(m_template, 6, 0, 1, 4);
    grid->setColumnStretch(3, 1);

    m_feedOffer = new QLabel(u"该网页提供订阅源…"_s, this);
    m_feedChoice = new QComboBox(this);
    m_feedChoice->setObjectName(u"feedChoice"_s);
    m_feedOffer->setBuddy(m_feedChoice);
    m_feedOffer->hide();
    m_feedChoice->hide();
    auto *feedRow = new QHBoxLayout;
    feedRow->addWidget(m_feedOffer);
    feedRow->addWidget(m_feedChoice, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(feedRow);
    layout->addWidget(makeDialogButtons(this));

    connect(m_address, &QLineEdit::editingFinished, this, &CAddPageDialog::lookForFeeds);
    connect(m_feedChoice, &QComboBox::activated, this, &CAddPageDialog::takeFeedChoice);

    // Reacts to the operator's clicks only. setChecked() does not emit clicked, so the constructor
    // and load() set the template box's enabled state themselves.
    connect(m_noTemplate, &QCheckBox::clicked, this, [this] { m_template->setEnabled(!m_noTemplate->isChecked()); });

    m_template->setEnabled(false);
    if (mode == Mode::Add) {
        m_keyword->setChecked(true);
        m_noTemplate->setChecked(true);
        // The box is ticked but no editor is chosen yet; if it stays so, accept() stores an empty
        // editor.
        m_useEditor->setChecked(true);
    } else {
        load(current);
    }
}

void CAddPageDialog::load(const TaskNode &node)
{
    m_keyword->setChecked(node.keyword == u"true");
    // The box says the opposite of the stored value: area “true” means a template is used and
    // leaves it unticked.
    m_noTemplate->setChecked(node.area != u"true");
    m_template->setPlainText(node.strArea);
    m_template->setEnabled(!m_noTemplate->isChecked());
    if (!node.cycle.isEmpty()) {
        m_useCycle->setChecked(true);
        selectEntry(m_cycle, node.cycle);
    }
    m_useEditor->setChecked(true);
    int editorIndex = m_editor->findText(node.editor);
    if (editorIndex < 0 && !node.editor.isEmpty()) {
        // An editor removed from the list since stays the page's editor until changed.
        m_editor->insertItem(0, node.editor);
        editorIndex = 0;
    }
    // For a page without an editor the index is normally -1, which leaves the list with no choice.
    m_editor->setCurrentIndex(editorIndex);
    if (!node.weight.isEmpty()) {
        m_useWeight->setChecked(true);
        selectEntry(m_weight, node.weight);
    }
    m_name->setText(node.name);
    m_address->setText(node.value);
    // Counts the stored address as looked up, so that passing through the unchanged box starts no
    // lookup.
    m_lookedAt = node.value.trimmed();
    if (node.feed == u"1")
        m_feedAddress = m_lookedAt;
}

// Runs each time editing of the address ends. The same address in a row is looked up once, and one
// that is not absolute is ignored. An older offer is hidden first, as it belongs to another page.
void CAddPageDialog::lookForFeeds()
{
    const QString address = m_address->text().trimmed();
    if (address == m_lookedAt || !isAbsoluteAddress(address))
        return;
    m_lookedAt = address;
    m_feedOffer->hide();
    m_feedChoice->hide();
    // The lookup works on its own copy of the address and touches no widget; the second function
    // takes the answer and changes the dialog.
    runBesideWindow(this, [address] { return discoverFeeds(address); }, [this, address](const FeedDiscovery &found) {
        // The operator has typed another address meanwhile: this answer is about nothing shown.
        if (m_address->text().trimmed() != address)
            return;
        // The address is a feed itself, so there is nothing to offer; it is only remembered for
        // accept().
        if (found.isFeed) {
            m_feedAddress = address;
            return;
        }
        if (found.feeds.isEmpty())
            return;
        m_offeringPage = address;
        m_feedChoice->clear();
        // Must stay the first entry: takeFeedChoice() takes index 0 to mean the page itself.
        m_feedChoice->addItem(u"保留网页"_s, address);
        for (const AnnouncedFeed &feed : found.feeds)
            m_feedChoice->addItem(feed.title + u"（"_s + feed.url + u"）"_s, feed.url);
        m_feedChoice->setCurrentIndex(0);
        m_feedOffer->show();
        m_feedChoice->show();
    });
}

// Puts the chosen address into the box and counts it as looked up, so that leaving the box does
// not start a lookup and hide the offer. Index 1 makes the first feed the known feed; going back
// to index 0 restores the page address and clears it.
void CAddPageDialog::takeFeedChoice(int index)
{
    if (index < 0)
        return;
    const QString address = m_feedChoice->itemData(index).toString();
    m_address->setText(address);
    m_lookedAt = address;
    m_feedAddress = index == 0 ? QString() : address;
}

void CAddPageDialog::accept()
{
    // Characters no XML file can hold (a pasted vertical tab, NUL) are dropped as typed in.
    const QString name = withoutNonXmlCharacters(m_name->text()).trimmed();
    const QString address = withoutNonXmlCharacters(m_address->text()).trimmed();
    if (name.isEmpty() || address.isEmpty()) {
        m_prompts.information(this, u"请输入监控页面名称与网址，监控页面名称与网址不能为空！"_s);
        return;
    }
    const ChildEntry *match = findByNameAndAddress(m_siblings, name, address);
    // When adding, any match is a duplicate. When modifying, the page may match its own entry, so
    // saving it with name and address unchanged is allowed.
    if (match && (m_mode == Mode::Add || match->item != m_edited)) {
        m_prompts.information(this, u"监控页面名称与网址重复，请修改后再试！"_s);
        return;
    }

    // Starts from a new node, not from the one loaded, so any field not set below keeps its
    // default.
    TaskNode node;
    node.name = name;
    node.data = u"yes"_s;
    node.value = address;
    // Set to the moment of OK, for a modified page as well as a new one.
    node.lasttime = oledate::format(oledate::now());
    if (m_noTemplate->isChecked()) {
        // Text still standing in the disabled template box is not taken over.
        node.area = u"false"_s;
    } else {
        node.area = u"true"_s;
        node.strArea = withoutNonXmlCharacters(m_template->toPlainText());
    }
    // A ticked box without a chosen number gives an empty cycle, which load() later shows as
    // unticked.
    if (m_useCycle->isChecked())
        node.cycle = withoutNonXmlCharacters(m_cycle->currentText());
    if (m_useWeight->isChecked())
        node.weight = withoutNonXmlCharacters(m_weight->currentText());
    if (m_useEditor->isChecked())
        node.editor = withoutNonXmlCharacters(m_editor->currentText());
    node.keyword = m_keyword->isChecked() ? u"true"_s : u"false"_s;
    // Compared again here because the address may have been edited after a feed was found or
    // chosen; the mark must not pass to a different address.
    if (!m_feedAddress.isEmpty() && address == m_feedAddress)
        node.feed = u"1"_s;
    m_result = node;
    QDialog::accept();
}

} // namespace tarvic
