/*
 * Shows the general switches of the station and writes them back when accepted, and holds the
 * password box helpers that the database dialog shares. The constructor reads global.xml and the
 * mini page file into the widgets; accept() collects them again and writes both files. The stored
 * password never enters its box: a property on the box and Qt's modified flag together tell
 * whether to keep it.
 */
#include "globalsetting.h"

#include "core/config/appsettings.h"
#include "gui/tree/caddclassdialog.h"
#include "gui/common/guilog.h"
#include "gui/mainwindow/userprompts.h"

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

QLineEdit *makeStoredPasswordEdit(QWidget *parent, const QString &id, bool passwordStored)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(id);
    edit->setEchoMode(QLineEdit::Password);
    if (passwordStored)
        edit->setPlaceholderText(u"（已保存密码，不修改请留空）"_s);
    // Remembers whether a password is stored at all: without one, an untouched box means "none".
    edit->setProperty("passwordStored", passwordStored);
    return edit;
}

// The modified flag is set by the operator's editing, not by the placeholder. Stored and untouched
// gives true. Typed and then erased gives false, so the empty text replaces the stored password.
// With nothing stored the answer is false whatever was typed.
bool keepsStoredPassword(const QLineEdit *edit)
{
    return edit->property("passwordStored").toBool() && !edit->isModified();
}

// Meant for the case where the other settings have already been written, since the text says so.
// An exposed key file gets its own reason, with the command that cures it; anything else is
// reported as a key that cannot be read or created.
QString passwordNotStoredText(const PasswordProtector &protector)
{
    const QString key = QDir::toNativeSeparators(protector.keyFile());
    // A single arg() call fills both %1 marks of the first text, because it replaces every
    // occurrence of the lowest-numbered mark.
    const QString reason = protector.keyFileIsExposed()
        ? u"密码密钥文件 %1 可被其他用户读取，已停止使用。请执行：chmod 600 %1"_s.arg(key)
        : u"无法读取或创建密码密钥文件 %1，密码无法加密，不能保存。"_s.arg(key);
    return u"数据库密码未保存，global.xml 中的密码保持原样；其他设置已保存。\n"_s + reason;
}

// The button starts as a child of the dialog; boxOf() later moves it into its group box. The
// template is defined in this source file, so it can be used only here.
template <typename Button>
Button *GlobalSetting::numbered(const QString &text, const QString &id)
{
    auto *button = new Button(text, this);
    button->setObjectName(id);
    return button;
}

// The layout is installed on the group, so adding a button also makes the group its parent. That
// keeps radio buttons exclusive within their own box. The stretch packs a horizontal row to its
// start instead of spreading the buttons out.
QGroupBox *GlobalSetting::boxOf(const QString &title, Qt::Orientation orientation, std::initializer_list<QWidget *> buttons)
{
    auto *group = new QGroupBox(title, this);
    QBoxLayout *layout = orientation == Qt::Vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(group))
                                                     : new QHBoxLayout(group);
    for (QWidget *button : buttons)
        layout->addWidget(button);
    if (orientation == Qt::Horizontal)
        layout->addStretch();
    return group;
}

GlobalSetting::GlobalSetting(ConfigDir configDir, PasswordProtector protector, UserPrompts &prompts,
                             QWidget *parent)
    : QDialog(parent), m_configDir(std::move(configDir)), m_protector(std::move(protector)), m_prompts(prompts)
{
    setObjectName(u"GlobalSetting"_s);
    setWindowTitle(u"设置"_s);
    // Read before any widget is built, because the password box needs to know at creation whether
    // a password is stored.
    const GeneralSettings settings = readGeneralSettings(m_configDir.globalFile(), m_protector);

    m_showResult = numbered<QCheckBox>(u"   立即显示监控更新内容"_s, u"1010"_s);
    m_saveHtml = numbered<QCheckBox>(u"   是否把网页下载到本地数据库"_s, u"1011"_s);
    QGroupBox *pageGroup = boxOf(u"页面监控"_s, Qt::Vertical, {m_showResult, m_saveHtml});

    auto *databaseGroup = new QGroupBox(u"数据库配置"_s, this);
    m_server = new QLineEdit(databaseGroup);
    m_server->setObjectName(u"1005"_s);
    m_username = new QLineEdit(databaseGroup);
    m_username->setObjectName(u"1006"_s);
    m_password = makeStoredPasswordEdit(databaseGroup, u"1007"_s, !settings.password.isEmpty());
    auto *databaseLayout = new QFormLayout(databaseGroup);
    databaseLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    databaseLayout->addRow(u"数据库地址："_s, m_server);
    databaseLayout->addRow(u"用户名："_s, m_username);
    databaseLayout->addRow(u"密码："_s, m_password);

    m_getImages = numbered<QRadioButton>(u"提取网页中的图片"_s, u"1012"_s);
    m_noImages = numbered<QRadioButton>(u"不提取网页中的图片"_s, u"1013"_s);
    QGroupBox *imageGroup = boxOf(u"图片设置"_s, Qt::Horizontal, {m_getImages, m_noImages});

    // Two independent boxes, not a choice: both or neither may be ticked (see accept()).
    m_miniOn = numbered<QCheckBox>(u"开机显示迷你新闻页"_s, u"1118"_s);
    m_miniOff = numbered<QCheckBox>(u"开机不显示迷你新闻页"_s, u"1119"_s);
    QGroupBox *miniGroup = boxOf(u"迷你页设置"_s, Qt::Horizontal, {m_miniOn, m_miniOff});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pageGroup);
    layout->addWidget(databaseGroup);
    layout->addWidget(imageGroup);
    layout->addWidget(miniGroup);
    layout->addWidget(makeDialogButtons(this));
    setMinimumWidth(380);

    m_showResult->setChecked(settings.showResult);
    m_saveHtml->setChecked(settings.saveHtml);
    m_server->setText(settings.server);
    m_username->setText(settings.username);
    (settings.getImages ? m_getImages : m_noImages)->setChecked(true);
    // At the start exactly one of the two boxes is ticked; the operator may change that freely
    // afterwards.
    const bool miniStarts = readMiniPageAutoStart(m_configDir.miniSkinFile());
    m_miniOn->setChecked(miniStarts);
    m_miniOff->setChecked(!miniStarts);
}

void GlobalSetting::accept()
{
    GeneralSettings settings;
    settings.showResult = m_showResult->isChecked();
    settings.saveHtml = m_saveHtml->isChecked();
    settings.server = m_server->text();
    settings.username = m_username->text();
    // For an untouched box this is empty text; keepStoredPassword on the next line tells the
    // writer that it does not mean an empty password.
    settings.password = m_password->text();
    settings.keepStoredPassword = keepsStoredPassword(m_password);
    settings.getImages = m_getImages->isChecked();
    // The first attempt includes the password. If it fails, a second one without the password
    // tells the causes apart: success means that only the password was the obstacle, and a second
    // failure means that the file itself could not be written.
    if (!writeGeneralSettings(m_configDir.globalFile(), settings, m_protector)) {
        // The password is never stored in clear, and sealing it needs the user's key: without one
        // the other values are stored all the same, and the operator learns why the password was not.
        GeneralSettings others = settings;
        // Set on a copy, and different from keepStoredPassword: it takes the password out of the
        // write altogether, even when a new one was typed.
        others.leavePassword = true;
        if (writeGeneralSettings(m_configDir.globalFile(), others, m_protector)) {
            qCWarning(lcGui) << "database password not stored: it cannot be sealed with" << m_protector.keyFile();
            m_prompts.information(this, passwordNotStoredText(m_protector));
        } else {
            qCWarning(lcGui) << "global settings not stored: global.xml could not be written" << m_configDir.globalFile();
        }
    }
    // Only the "off" box decides. Both ticked stores off, neither ticked stores on, and the "on"
    // box is not read.
    if (!writeMiniPageAutoStart(m_configDir.miniSkinFile(), !m_miniOff->isChecked()))
        qCWarning(lcGui) << "mini page start-up switch not stored" << m_configDir.miniSkinFile();
    QDialog::accept();
}

} // namespace tarvic
