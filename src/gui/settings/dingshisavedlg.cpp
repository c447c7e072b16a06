/*
 * Edits the interval and the target folder of the timed backup as two plain text boxes. The
 * constructor fills them from the backup settings file, and accept() writes them back to the same
 * file. Choosing a folder changes only the path box, so nothing reaches the disk before accept().
 */
#include "dingshisavedlg.h"

#include "core/config/backup.h"
#include "gui/tree/caddclassdialog.h"
#include "gui/common/filechooser.h"
#include "gui/mainwindow/userprompts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// The file name is moved into m_file, so the body must use the member and not the emptied
// parameter. The prompts and the chooser are references and must outlive the dialog.
CDingshi_sava_Dlg::CDingshi_sava_Dlg(QString backupSettingsFile, UserPrompts &prompts, FileChooser &chooser,
                                     QWidget *parent)
    : QDialog(parent), m_file(std::move(backupSettingsFile)), m_prompts(prompts), m_chooser(chooser)
{
    setObjectName(u"CDingshi_sava_Dlg"_s);
    setWindowTitle(u"定时保存配置文件设置"_s);

    auto *group = new QGroupBox(u"定时保存"_s, this);
    m_cycle = new QLineEdit(group);
    m_cycle->setObjectName(u"1005"_s);
    m_cycle->setMaximumWidth(70);
    m_path = new QLineEdit(group);
    m_path->setObjectName(u"1006"_s);
    m_path->setMinimumWidth(240);
    auto *browse = new QPushButton(u".."_s, group);
    browse->setObjectName(u"1022"_s);
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, &CDingshi_sava_Dlg::chooseFolder);

    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(u"每隔"_s, group), 0, 0, Qt::AlignRight);
    auto *cycleRow = new QHBoxLayout;
    cycleRow->addWidget(m_cycle);
    cycleRow->addWidget(new QLabel(u"小时保存一次"_s, group));
    cycleRow->addStretch();
    grid->addLayout(cycleRow, 0, 1, 1, 2);
    grid->addWidget(new QLabel(u"保存位置："_s, group), 1, 0, Qt::AlignRight);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(browse, 1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(makeDialogButtons(this));

    // The cycle is kept as text all the way, so the box shows what the file gave without parsing
    // or a range check.
    const BackupSettings settings = readBackupSettings(m_file);
    m_cycle->setText(settings.cycle);
    m_path->setText(settings.path);
}

void CDingshi_sava_Dlg::chooseFolder()
{
    // An empty answer means the operator cancelled, and the path already in the box stays. On
    // Windows C:/backup is shown as C:\backup; elsewhere the separators do not change.
    const QString folder = m_chooser.chooseFolder(this, u" 请选择路径:   "_s, {});
    if (!folder.isEmpty())
        m_path->setText(QDir::toNativeSeparators(folder));
}

void CDingshi_sava_Dlg::accept()
{
    // Stored as typed: the backup takes the number at the start of the cycle text.
    if (!writeBackupSettings(m_file, {m_cycle->text(), m_path->text()})) {
        // Returning before QDialog::accept() keeps the dialog open with the typed values, so the
        // operator can try again.
        m_prompts.information(this, u"保存配置文件失败，请重试！"_s);
        return;
    }
    m_prompts.information(this, u"保存成功！"_s);
    QDialog::accept();
}

} // namespace tarvic
