/*
 * Builds a small fixed-size modal box from an icon row over an OK button. The text comes from the
 * static versionLine, which needs no dialog instance, and OK ends the dialog through accept.
 */
#include "aboutdlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

AboutDlg::AboutDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(u"关于 vorncontrol"_s);

    auto *icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(side, side));

    auto *version = new QLabel(versionLine(), this);
    version->setObjectName(u"version"_s);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(version, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Comes last because sizeHint takes in only what the layout already holds.
    setFixedSize(sizeHint());
}

QString AboutDlg::versionLine()
{
    // TARVIC_VERSION has to be a string literal, since QStringLiteral builds its data at compile
    // time.
    return u"vorncontrol，%1 版"_s.arg(QStringLiteral(TARVIC_VERSION));
}

} // namespace tarvic
