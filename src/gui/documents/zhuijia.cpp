#include "zhuijia.h"

#include "core/exchange/appendsettings.h"
#include "gui/tree/caddclassdialog.h"
#include "core/exchange/documentcommands.h"
#include "exportdocdialog.h"
#include "gui/common/filechooser.h"
#include "gui/common/guilog.h"
#include "gui/mainwindow/userprompts.h"
#include "wordfiles.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

Zhuijia::Zhuijia(DocumentDialogServices services, QString urls, QWidget *parent)
    : QDialog(parent), m_services(std::move(services)), m_urls(std::move(urls))
{
    setObjectName(u"Zhuijia"_s);
    setWindowTitle(u"追加到文档"_s);

    m_source = new QLineEdit(this);
    m_source->setObjectName(u"1036"_s);
    m_source->setMinimumWidth(280);
    m_chooseSource = new QPushButton(u".."_s, this);
    m_chooseSource->setObjectName(u"1001"_s);
    m_chooseSource->setAutoDefault(false);
    m_pictures = new QCheckBox(u"自动提取图片"_s, this);
    m_pictures->setObjectName(u"1011"_s);
    m_summary = new QCheckBox(u"自动提取摘要"_s, this);
    m_summary->setObjectName(u"1012"_s);
    // The batch button of the dialog's resource has never done anything; it stays hidden.
    auto *batch = new QPushButton(u"批量追加"_s, this);
    batch->setObjectName(u"1109"_s);
    batch->setAutoDefault(false);
    batch->hide();

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(u"源文档："_s, this), 0, 0);
    grid->addWidget(m_source, 0, 1);
    grid->addWidget(m_chooseSource, 0, 2);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(m_pictures);
    boxes->addWidget(m_summary);
    boxes->addStretch();
    grid->addLayout(boxes, 1, 1, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(makeDialogButtons(this, u"追加"_s));

    const AppendSettings settings = readAppendSettings(m_services.appendSettingsFile());
    m_source->setText(settings.sourceDocument);
    m_summary->setChecked(settings.summary);

    connect(m_chooseSource, &QPushButton::clicked, this, &Zhuijia::chooseSourceDocument);
}

void Zhuijia::chooseSourceDocument()
{
    // Cancelling empties the field, as it always has.
    const FileRequest request{{}, {}, u"Microsoft Word (*.docx);;All files (*)"_s, userDocumentsFolder()};
    m_source->setText(QDir::toNativeSeparators(m_services.files->openFileName(this, request)));
}

void Zhuijia::accept()
{
    const QString source = m_source->text();
    if (source.isEmpty())
        return;
    // The append program refuses what it cannot extend, long after this dialog said OK and the
    // batch was marked read: such a source is refused here, before anything is handed over.
    if (const QString refusal = appendSourceRefusal(source); !refusal.isEmpty()) {
        m_services.prompts->information(this, refusal);
        return;
    }
    const AppendCommand command{m_urls, source, m_pictures->isChecked(), m_summary->isChecked()};
    if (!handOverToDocumentProgram(m_services, DocumentProgram::Append, appendCommandBytes(command), this))
        return;
    if (!writeAppendSettings(m_services.appendSettingsFile(), {source, command.summary}))
        qCWarning(lcGui) << "append settings not remembered:" << m_services.appendSettingsFile();
    QDialog::accept();
}

} // namespace tarvic
