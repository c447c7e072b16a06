/*
 * Creates the hidden widgets as children of the client widget, which deletes them. The class keeps
 * plain pointers to the four that layout() moves, so layout() must not be called once the client
 * is gone.
 */
#include "legacycontrols.h"

#include <QCheckBox>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

QTreeWidget *hiddenList(QWidget *client, const QString &id, const QString &third, const QString &tip)
{
    auto *list = new QTreeWidget(client);
    list->setObjectName(id);
    // Only the fourth heading differs between the two lists. The six headings pair by position
    // with the six widths below, so a column added here needs a width and a new loop bound.
    list->setHeaderLabels({u"url"_s, u"信息标题"_s, u"是否已读"_s, third, u"来源任务"_s, u"责任编辑"_s});
    const int widths[] = {0, 400, 100, 150, 100, 100};
    for (int i = 0; i < 6; ++i)
        list->setColumnWidth(i, widths[i]);
    list->setToolTip(tip);
    // Without an explicit hide, a child made before its parent is shown would appear together with
    // it.
    list->hide();
    return list;
}

QCheckBox *hiddenBox(QWidget *client, const QString &id, const QString &text, const QString &tip)
{
    auto *box = new QCheckBox(text, client);
    box->setObjectName(id);
    box->setToolTip(tip);
    box->hide();
    return box;
}

} // namespace

LegacyControls::LegacyControls(QWidget *client)
    : m_previewList(hiddenList(client, u"1004"_s, u"来源"_s, u"预览列表"_s)),
      m_searchList(hiddenList(client, u"1005"_s, u"时间"_s, u"检索列表"_s)),
      m_expandBox(hiddenBox(client, u"1021"_s, u"展开列表"_s, {})),
      m_collapseBox(hiddenBox(client, u"1022"_s, u"收缩列表"_s, {}))
{
    // Neither pointer is kept: these two are reached only by object name and layout() leaves them
    // where they are.
    hiddenBox(client, u"1046"_s, u"预览列表"_s, u"查看预览列表"_s);
    hiddenBox(client, u"1047"_s, u"检索列表"_s, u"查看检索列表"_s);
}

void LegacyControls::layout(int treeLeft, int tabLeft, int top, int bottom)
{
    m_expandBox->setGeometry(treeLeft + 8, bottom - 96, 80, 20);
    m_collapseBox->setGeometry(treeLeft + 96, bottom - 96, 80, 20);
    m_previewList->setGeometry(tabLeft, top, 10, 10);
    m_searchList->setGeometry(tabLeft, top, 10, 10);
}

} // namespace tarvic
