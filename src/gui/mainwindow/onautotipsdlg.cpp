/*
 * Shows two switches loaded from the settings file and writes both back when the dialog is
 * accepted. Rejecting it leaves the file untouched.
 */
#include "onautotipsdlg.h"

#include "gui/common/guilog.h"

#include "core/config/appsettings.h"
#include "gui/tree/caddclassdialog.h"
#include "core/config/settingsfile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

onautotips::onautotips(QString autoFile, QWidget *parent) : QDialog(parent), m_autoFile(std::move(autoFile))
{
    setObjectName(u"onautotips"_s);
    setWindowTitle(u"是否自动运行"_s);
    setMinimumWidth(300);
    m_autoRun = new QCheckBox(u"是否自动运行抓取(默认为否)"_s, this);
    m_autoRun->setObjectName(u"1010"_s);
    m_noPrompt = new QCheckBox(u"开机时不提示"_s, this);
    m_noPrompt->setObjectName(u"1021"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_autoRun);
    layout->addWidget(m_noPrompt);
    layout->addWidget(makeDialogButtons(this, u"保存(&Y)"_s, u"退出(&N)"_s));

    SettingsFile file(m_autoFile);
    // Only the exact text "true" ticks the box, so any other value leaves auto-run off.
    m_autoRun->setChecked(file.next(u"auto").attribute(u"value") == u"true");
    // The box has the opposite sense of the stored value: check="false" ticks it, and accept()
    // turns a ticked box back into prompt = false.
    m_noPrompt->setChecked(file.next(u"check").attribute(u"value") == u"false");
}

void onautotips::accept()
{
    AutoRunSettings settings;
    settings.autoRun = m_autoRun->isChecked();
    settings.prompt = !m_noPrompt->isChecked();
    // A failed write is only logged and the dialog still closes as accepted, so that result does
    // not prove the settings were stored.
    if (!writeAutoRun(m_autoFile, settings))
        qCWarning(lcGui) << "the auto-run settings were not saved to" << m_autoFile;
    QDialog::accept();
}

} // namespace tarvic
