/*
 * Builds a small dialog of fixed size entirely in its constructor: an icon at the left, a
 * two-column grid of captions and texts beside it, and one closing button below. The widgets are
 * children of the dialog and go with it, so nothing is deleted by hand. It keeps no state of its
 * own; a caller only has to show it.
 */
#include "aboutbox.h"

#include "gui/common/stationicons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

AboutBox::AboutBox(const QString &productTitle, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"about_dlg"_s);
    setWindowTitle(u"About关于"_s);

    auto *icon = new QLabel(this);
    icon->setPixmap(icons::application().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto *name = new QLabel(productTitle + u"  TarvicYuqing"_s, this);
    name->setObjectName(u"productName"_s);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);

    // Contact data belong to the deployment; this build names none.
    const std::pair<const char16_t *, const char16_t *> rows[] = {
        {u"", u"Tarvic 开发组 出品"},
        {u"运行环境：", u"Qt 6 与 C++20，Debian 12 桌面"},
        {u"", u"SQLite、PostgreSQL 或 SQL Server 数据库"},
        {u"网站：", u"（由部署单位提供）"},
        {u"电话：", u"（由部署单位提供）"},
        {u"传真：", u"（由部署单位提供）"},
    };
    auto *grid = new QGridLayout;
    grid->addWidget(name, 0, 0, 1, 2);
    // Row 0 holds the product name across both columns. A row with an empty caption still gets its
    // label, so the texts stay lined up in column 1.
    int row = 1;
    for (const auto &[label, text] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf16(label), this), row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(new QLabel(QString::fromUtf16(text), this), row, 1);
        ++row;
    }

    auto *quit = new QPushButton(u"退出(&E)"_s, this);
    quit->setObjectName(u"1003"_s);
    // The default button takes Enter; accept() ends the dialog as accepted, while Escape goes
    // through reject().
    quit->setDefault(true);
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addLayout(grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // This comes last because the hint is computed from the filled layout; a longer product title
    // therefore widens the dialog.
    setFixedSize(sizeHint());
}

} // namespace tarvic
