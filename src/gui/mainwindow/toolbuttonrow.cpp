/*
 * Creates the tool buttons from a table and lays them out from left to right, storing each in the
 * public member its table entry points to. The members are null until the loop has reached their
 * entry.
 */
#include "toolbuttonrow.h"

#include "gui/common/stationicons.h"

#include <QToolButton>

namespace tarvic {

ToolButtonRow::ToolButtonRow(QWidget *parent) : QObject(parent)
{
    struct Entry {
        // Address of the class member that receives the button, so one loop can fill them all.
        QToolButton **member;
        const char16_t *id;
        const char16_t *caption;
        const char16_t *tip;
        icons::Tool icon;
    };
    const Entry entries[] = {
        {&start, u"1035", u"START", u"开始周期运行", icons::Tool::Start},
        {&end, u"1036", u"END", u"结束周期运行", icons::Tool::End},
        {&setting, u"1037", u"SETTING", u"打开设置窗口", icons::Tool::Setting},
        {&addTemplate, u"1038", u"ADD TEMP", u"添加模板", icons::Tool::AddTemplate},
        {&templateList, u"1039", u"TEMP LIST", u"打开模板列表", icons::Tool::TemplateList},
        {&exportSelected, u"1042", u"OUTPORT", u"导出doc文件", icons::Tool::Export},
        {&repost, u"1043", u"ZHUANZHAI", u"转载选中的记录", icons::Tool::Repost},
        {&help, u"1040", u"HELP", u"打开帮助文件", icons::Tool::Help},
        {&quit, u"1041", u"QUIT", u"退出程序", icons::Tool::Quit},
    };
    // Each button takes 58 pixels with its gap: the first starts at 6, the second at 64, and after
    // the ninth x is 528, which equals kRight. A tenth entry would need the factor in kRight
    // raised too.
    int x = kLeft;
    for (const Entry &entry : entries) {
        auto *button = new QToolButton(parent);
        button->setObjectName(QString::fromUtf16(entry.id));
        button->setText(QString::fromUtf16(entry.caption));
        button->setToolTip(QString::fromUtf16(entry.tip));
        button->setIcon(icons::tool(entry.icon));
        button->setIconSize(QSize(28, 28));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        QFont font = button->font();
        font.setPointSizeF(font.pointSizeF() * 0.8);
        button->setFont(font);
        button->setGeometry(x, 4, kButtonWidth, 60);
        x += kButtonWidth + 1;
        *entry.member = button;
    }
}

} // namespace tarvic
