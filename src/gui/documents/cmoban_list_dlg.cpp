/*
 * Shows the template catalogue in a two-column table and lets the operator add or delete entries.
 * The table is only a view: refill empties it and reads the catalogue again, so changes made
 * elsewhere appear at the next refill. Adding is left to a separate modal dialog, while deleting
 * takes the name from the selected row, asks first and then refills.
 */
#include "cmoban_list_dlg.h"

#include "cadd_moban_dialog.h"
#include "core/exchange/templatecatalogue.h"
#include "gui/mainwindow/userprompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

CMoban_list_dlg::CMoban_list_dlg(DocumentDialogServices services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(u"CMoban_list_dlg"_s);
    setWindowTitle(u"模板窗口"_s);

    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(u"1018"_s);
    m_list->setHorizontalHeaderLabels({u"模板名称"_s, u"模板位置"_s});
    m_list->setColumnWidth(0, 200);
    m_list->setColumnWidth(1, 300);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->verticalHeader()->hide();
    m_list->setMinimumSize(520, 260);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const QString &id, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(id);
        // Without this, QDialog would let Enter press one of these buttons, possibly the delete
        // button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *add = button(u"3"_s, u"添加"_s);
    QPushButton *remove = button(u"4"_s, u"删除"_s);
    QPushButton *refresh = button(u"5"_s, u"刷新"_s);
    buttons->addStretch();
    QPushButton *close = button(u"2"_s, u"关闭"_s);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &CMoban_list_dlg::addTemplate);
    connect(remove, &QPushButton::clicked, this, &CMoban_list_dlg::deleteSelected);
    connect(refresh, &QPushButton::clicked, this, &CMoban_list_dlg::refill);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    refill();
}

void CMoban_list_dlg::refill()
{
    // Dropping the rows also deletes their items, while the column headers stay.
    m_list->setRowCount(0);
    const TemplateCatalogue catalogue(m_services.configDir.templateFile(), m_services.configDir.programDir());
    for (const TemplateEntry &entry : catalogue.entries()) {
        // Inserting at row 0 reverses the order: entries A, B, C end up as C, B, A. The table owns
        // the items set here. Sorting has to stay off, since it could move the row between the two
        // setItem calls.
        m_list->insertRow(0);
        m_list->setItem(0, 0, new QTableWidgetItem(entry.name));
        m_list->setItem(0, 1, new QTableWidgetItem(entry.path));
    }
}

void CMoban_list_dlg::addTemplate()
{
    // The list is not refilled afterwards; 刷新 shows the new entry.
    CAdd_moban_dialog dialog(m_services, this);
    m_services.prompts->runModal(dialog);
}

void CMoban_list_dlg::deleteSelected()
{
    const QList<QTableWidgetItem *> selected = m_list->selectedItems();
    // The selection holds one item per cell, so a selected row yields two. The smallest row number
    // is taken, and -1 means nothing is selected.
    int row = -1;
    for (const QTableWidgetItem *item : selected)
        row = row < 0 ? item->row() : std::min(row, item->row());
    const QTableWidgetItem *nameItem = row < 0 ? nullptr : m_list->item(row, 0);
    const QString name = nameItem ? nameItem->text() : QString();
    // Covers no selection, a missing item and a blank name alike: without a name there is nothing
    // to look up, so no question is asked.
    if (name.isEmpty())
        return;
    if (m_services.prompts->question(this, u"删除模板  \"" + name + u"\" ?")) {
        const TemplateCatalogue catalogue(m_services.configDir.templateFile(), m_services.configDir.programDir());
        if (!catalogue.removeAll(name))
            m_services.prompts->information(this, u"保存配置文件失败，请重试！"_s);
    }
    // Runs after a refusal or a failed save as well, so the table shows what the catalogue holds
    // now.
    refill();
}

} // namespace tarvic
