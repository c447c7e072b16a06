/*
 * Edits the mail recipients in a table and keeps config/maillist.xml in step with it. The window
 * loads the list once; a changing command then works on a copy of m_users and passes it to
 * store(), which writes the file before the copy is taken over and shown. One recipient is edited
 * in a modal dialog that turns the task file's categories into check boxes and reads them back as
 * paths.
 */
#include "addressbookwindow.h"

#include "gui/common/filechooser.h"
#include "maillog.h"
#include "core/config/taskfile.h"
#include "gui/mainwindow/userprompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

constexpr int kPathRole = Qt::UserRole + 1;

// Pages are skipped together with anything below them. The path joins the names from the top:
// Local inside News becomes News/Local, and that exact text, letter case included, must be in
// chosen for the box to be ticked. A null parent puts the entries at the top level.
void addCategories(QTreeWidgetItem *parent, const std::vector<TaskTreeItem> &items, const QString &path,
                   const QStringList &chosen, QTreeWidget *tree)
{
    for (const TaskTreeItem &item : items) {
        if (!item.node.isCategory())
            continue;
        const QString itemPath = path.isEmpty() ? item.node.name : path + u'/' + item.node.name;
        auto *entry = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        entry->setText(0, item.node.name);
        entry->setData(0, kPathRole, itemPath);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(0, chosen.contains(itemPath) ? Qt::Checked : Qt::Unchecked);
        addCategories(entry, item.children, itemPath, chosen, tree);
    }
}

// Appends in tree order, a parent before its children. The boxes are independent: ticking News
// adds News alone, not News/Local.
void collectChecked(QTreeWidgetItem *item, QStringList &paths)
{
    if (item->checkState(0) == Qt::Checked)
        paths.append(item->data(0, kPathRole).toString());
    for (int i = 0; i < item->childCount(); ++i)
        collectChecked(item->child(i), paths);
}

} // namespace

MailUserDialog::MailUserDialog(const MailUser &user, const QString &taskFile, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_prompts(prompts)
    , m_name(new QLineEdit(user.name, this))
    , m_mail(new QLineEdit(user.mail, this))
    , m_enabled(new QCheckBox(u"启用"_s, this))
    , m_classes(new QTreeWidget(this))
{
    setObjectName(u"MailUserDialog"_s);
    setWindowTitle(u"收件人"_s);
    m_name->setObjectName(u"name"_s);
    m_mail->setObjectName(u"mail"_s);
    m_enabled->setObjectName(u"enabled"_s);
    m_classes->setObjectName(u"classes"_s);
    m_enabled->setChecked(user.enabled);
    m_classes->setHeaderLabel(u"关注的分类（都不选 = 全部）"_s);
    addCategories(nullptr, loadTaskTree(taskFile), {}, user.classes, m_classes);
    // A class no longer in the tree stays as it was: the operator may only have renamed a category.
    QStringList shown;
    for (int i = 0; i < m_classes->topLevelItemCount(); ++i)
        collectChecked(m_classes->topLevelItem(i), shown);
    for (const QString &path : user.classes) {
        if (shown.contains(path))
            continue;
        // If the tree has only News and the user follows News and Old, Old gets a ticked entry at
        // the top level. The note goes into the text alone and the role keeps the plain path, so
        // user() returns Old unchanged unless its box is cleared.
        auto *entry = new QTreeWidgetItem(m_classes);
        entry->setText(0, path + u"（监控树中已没有）"_s);
        entry->setData(0, kPathRole, path);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(0, Qt::Checked);
    }
    m_classes->expandAll();

    auto *form = new QFormLayout;
    form->addRow(u"姓名"_s, m_name);
    form->addRow(u"邮件地址"_s, m_mail);
    form->addRow(QString(), m_enabled);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so this connection reaches the override below and its address check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_classes);
    layout->addWidget(buttons);
}

// Built from the widgets alone, so an edit replaces the stored user whole. Classes come back in
// tree order, those missing from the tree last; none ticked gives an empty list, which stands for
// all categories.
MailUser MailUserDialog::user() const
{
    MailUser user;
    user.name = m_name->text().trimmed();
    user.mail = m_mail->text().trimmed();
    user.enabled = m_enabled->isChecked();
    for (int i = 0; i < m_classes->topLevelItemCount(); ++i)
        collectChecked(m_classes->topLevelItem(i), user.classes);
    return user;
}

// Trims as user() does, so the text checked is the text returned. An empty problem means the
// address is accepted; otherwise the dialog stays open with the focus in the field.
void MailUserDialog::accept()
{
    const QString problem = mailAddressProblem(m_mail->text().trimmed());
    if (!problem.isEmpty()) {
        m_prompts.information(this, u"邮件地址不正确：%1。"_s.arg(problem));
        m_mail->setFocus();
        return;
    }
    QDialog::accept();
}

AddressBookWindow::AddressBookWindow(ConfigDir configDir, UserPrompts &prompts, FileChooser &files, QWidget *parent)
    : QDialog(parent)
    , m_configDir(std::move(configDir))
    , m_prompts(prompts)
    , m_files(files)
    , m_table(new QTableWidget(0, 4, this))
{
    setWindowTitle(u"邮件通讯录管理"_s);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    resize(720, 420);
    m_table->setObjectName(u"users"_s);
    m_table->setHorizontalHeaderLabels({u"姓名"_s, u"邮件地址"_s, u"启用"_s, u"关注的分类"_s});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { editUser(row); });

    auto *buttons = new QHBoxLayout;
    auto addButton = [&](const QString &text, const QString &name, const std::function<void()> &command) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        // Push buttons in a dialog are auto-default, so Enter could otherwise set off one of these
        // commands.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, command);
        buttons->addWidget(button);
    };
    addButton(u"添加"_s, u"add"_s, [this] { addUser(); });
    addButton(u"编辑"_s, u"edit"_s, [this] { editUser(selectedRow()); });
    addButton(u"删除"_s, u"delete"_s, [this] { deleteUsers(); });
    buttons->addStretch();
    addButton(u"导入 CSV"_s, u"import"_s, [this] { importCsv(); });
    addButton(u"导出 CSV"_s, u"export"_s, [this] { exportCsv(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    XmlReadError error;
    m_users = readMailList(listFile(), &error);
    if (error.isError()) {
        // Writing over a file that could not be read would replace the operator's list with nothing.
        m_readable = false;
        qCWarning(lcMail) << "address book unreadable:" << error.describe();
        m_prompts.information(this, u"通讯录文件无法读取，修改不会保存：%1"_s.arg(error.describe()));
    }
    showUsers();
}

// The first of the selected rows as Qt lists them, or -1 for none, which editUser() turns away by
// its range check.
int AddressBookWindow::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Row n shows m_users.at(n). Editing and deleting rely on that, so the table must not be sorted on
// its own. setItem() frees the item it replaces.
void AddressBookWindow::showUsers()
{
    m_table->setRowCount(int(m_users.size()));
    for (int row = 0; row < m_users.size(); ++row) {
        const MailUser &user = m_users.at(row);
        m_table->setItem(row, 0, new QTableWidgetItem(user.name));
        m_table->setItem(row, 1, new QTableWidgetItem(user.mail));
        m_table->setItem(row, 2, new QTableWidgetItem(user.enabled ? u"是"_s : u"否"_s));
        m_table->setItem(row, 3, new QTableWidgetItem(user.classes.isEmpty() ? u"（全部）"_s
                                                                             : user.classes.join(u" | ")));
    }
}

// On failure the operator is told here, and m_users and the table stay as they were, so callers
// need no message or undo of their own. m_readable is set only in the constructor: a repaired file
// is taken up when the window is created anew.
bool AddressBookWindow::store(const MailUsers &users)
{
    if (!m_readable) {
        m_prompts.information(this, u"通讯录文件无法读取，不能保存；请先修复 config/maillist.xml。"_s);
        return false;
    }
    if (!writeMailList(listFile(), users)) {
        m_prompts.information(this, u"保存配置文件失败，请重试！"_s);
        return false;
    }
    m_users = users;
    showUsers();
    return true;
}

void AddressBookWindow::addUser()
{
    MailUserDialog dialog(MailUser{}, m_configDir.taskFile(), m_prompts, this);
    if (m_prompts.runModal(dialog) != QDialog::Accepted)
        return;
    MailUsers users = m_users;
    users.append(dialog.user());
    store(users);
}

void AddressBookWindow::editUser(int row)
{
    if (row < 0 || row >= m_users.size())
        return;
    MailUserDialog dialog(m_users.at(row), m_configDir.taskFile(), m_prompts, this);
    if (m_prompts.runModal(dialog) != QDialog::Accepted)
        return;
    MailUsers users = m_users;
    users[row] = dialog.user();
    store(users);
}

void AddressBookWindow::deleteUsers()
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() || !m_prompts.question(this, u"删除选中的 %1 个收件人？"_s.arg(rows.size())))
        return;
    // From the bottom up, because removing a row shifts those after it: for rows 1 and 3, taking 1
    // first would make index 3 mean the old row 4.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    MailUsers users = m_users;
    for (int row : rows)
        users.removeAt(row);
    store(users);
}

void AddressBookWindow::importCsv()
{
    const QString path = m_files.openFileName(this, {{}, u"csv"_s, u"CSV(*.csv);;*.*"_s, userDocumentsFolder()});
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_prompts.information(this, u"无法读取 %1：%2"_s.arg(path, file.errorString()));
        return;
    }
    const CsvImport imported = mailUsersFromCsv(file.readAll());
    MailUsers users = m_users;
    int added = 0;
    int replaced = 0;
    // The search covers the growing copy, so an address that occurs twice in the CSV file is added
    // by its first line and updated by its second, and counts once in both numbers. A match takes
    // over the imported user whole and keeps its row.
    for (const MailUser &user : imported.users) {
        // An address already in the book is updated, not listed twice: it would get every mail twice.
        auto same = std::find_if(users.begin(), users.end(), [&](const MailUser &known) {
            return known.mail.compare(user.mail, Qt::CaseInsensitive) == 0;
        });
        if (same != users.end()) {
            *same = user;
            ++replaced;
        } else {
            users.append(user);
            ++added;
        }
    }
    // An import without a usable line leaves the address book alone but still reports the
    // problems. When store() fails it has already said so, and no count follows.
    if ((added || replaced) && !store(users))
        return;
    QString report = u"导入 %1 个收件人，更新 %2 个。"_s.arg(added).arg(replaced);
    if (!imported.problems.isEmpty())
        report += u"\n以下各行未导入：\n"_s + imported.problems.join(u'\n');
    m_prompts.information(this, report);
}

void AddressBookWindow::exportCsv()
{
    const QString path = m_files.saveFileName(this, {u"maillist.csv"_s, u"csv"_s, u"CSV(*.csv);;*.*"_s,
                                                     userDocumentsFolder()});
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that replaces the target only in commit(), so a failed
    // export leaves an existing file as it was. The chain stops at the first failure, and success
    // is not announced.
    if (!file.open(QIODevice::WriteOnly) || file.write(mailUsersToCsv(m_users)) < 0 || !file.commit())
        m_prompts.information(this, u"导出失败：%1"_s.arg(file.errorString()));
}

} // namespace tarvic
