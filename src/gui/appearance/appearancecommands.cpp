/*
 * Ties the skin library, the saved choice and the dialogs to one main window. The constructor
 * draws the preview pictures once, and later skin dialogs reuse them. Skin dialogs are shown
 * without blocking and delete themselves, whereas the about box lives only for the length of one
 * runModal call.
 */
#include "appearancecommands.h"

#include "aboutbox.h"
#include "adjustskin.h"
#include "gui/common/guilog.h"
#include "skinpreview.h"
#include "gui/mainwindow/userprompts.h"

#include <QApplication>
#include <QFile>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

// An unreadable file is logged and gives an empty sheet, so its preview is drawn with the same
// empty sheet as the default one.
QString readSheet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcGui) << "no skin picture for" << path << file.errorString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

AppearanceCommands::AppearanceCommands(const ConfigDir &configDir, UserPrompts &prompts, QString productTitle,
                                       QWidget *window)
    : QObject(window)
    , m_prompts(prompts)
    , m_productTitle(std::move(productTitle))
    , m_window(window)
    , m_library(*qobject_cast<QApplication *>(QCoreApplication::instance()))
    , m_chooser(configDir, m_library, prompts)
{
    m_pictures[0] = renderSkinPreview({}, u"默认"_s);
    m_pictures[1] = renderSkinPreview(readSheet(m_chooser.skinFilePath(skinServerValue(Skin::BlueClassic))),
                                      u"蓝色经典"_s);
    m_pictures[2] = renderSkinPreview(readSheet(m_chooser.skinFilePath(skinServerValue(Skin::Passion))),
                                      u"热情奔放"_s);
}

Adjustskin *AppearanceCommands::openSkinDialog()
{
    auto *dialog = new Adjustskin(m_chooser, m_library, m_pictures, m_window);
    // The returned pointer is valid only until the dialog closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

void AppearanceCommands::openAbout()
{
    AboutBox box(m_productTitle, m_window);
    m_prompts.runModal(box);
}

void AppearanceCommands::addAboutMenu(QWidget *area)
{
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(area, &QWidget::customContextMenuRequested, this, [this, area](const QPoint &pos) {
        auto *menu = new QMenu(area);
        // popup() returns at once, so the menu must outlive this handler; it is created on the
        // heap and deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *about = menu->addAction(u"关于About(&A)..."_s, this, [this] { openAbout(); });
        about->setObjectName(u"16"_s);
        menu->popup(area->mapToGlobal(pos));
    });
}

} // namespace tarvic
