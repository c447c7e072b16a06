/*
 * Collects the settings for a document made from the given urls and passes them to an external
 * document program. The constructor fills the template list and the defaults; accept turns the
 * fields into an ExportCommand, checks the template, asks before overwriting, and calls
 * handOverToDocumentProgram. That function writes the command to a file and then starts the
 * program, so the file is the only channel between them here. The two derived dialogs differ in
 * the program they choose and in their object name.
 */
#include "exportdocdialog.h"

#include "gui/tree/caddclassdialog.h"
#include "gui/common/filechooser.h"
#include "gui/common/guilog.h"
#include "core/platform/processcontrol.h"
#include "core/exchange/templatecatalogue.h"
#include "gui/mainwindow/userprompts.h"
#include "wordfiles.h"

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// Returns false only if the command file could not be written, which the operator is told. A
// program that does not start is merely logged and still gives true, so the dialog closes in that
// case too.
bool handOverToDocumentProgram(const DocumentDialogServices &services, DocumentProgram program,
                               const QByteArray &command, QWidget *parent)
{
    const QString path = documentCommandFilePath(services.configDir.programDir(), program);
    QString error;
    // The file has to be complete before the program starts, or the program could find an old
    // command or none.
    if (!writeCommandFile(path, command, &error)) {
        qCWarning(lcGui) << "command file not written:" << path << error;
        services.prompts->information(parent, u"无法写入命令文件 "_s + QDir::toNativeSeparators(path)
                                                  + u"：" + error);
        return false;
    }
    const QString name = documentProgramName(program);
    if (!services.processes->startProgram(name))
        qCWarning(lcGui) << "document program not started:" << name;
    return true;
}

ExportDocDialog::ExportDocDialog(DocumentProgram program, DocumentDialogServices services, QString urls,
                                 QWidget *parent)
    : QDialog(parent), m_program(program), m_services(std::move(services)), m_urls(std::move(urls))
{
    setWindowTitle(u"导出doc文件"_s);

    m_template = new QComboBox(this);
    m_template->setObjectName(u"1014"_s);
    // The operator may type a name as well as pick one; NoInsert keeps Enter from adding typed
    // text to the list.
    m_template->setEditable(true);
    m_template->setInsertPolicy(QComboBox::NoInsert);
    m_template->setMinimumWidth(240);
    m_pictures = new QCheckBox(u"自动提取图片"_s, this);
    m_pictures->setObjectName(u"1027"_s);
    m_summary = new QCheckBox(u"自动编写摘要"_s, this);
    m_summary->setObjectName(u"1011"_s);
    m_fileNumber = new QLineEdit(this);
    m_fileNumber->setObjectName(u"1016"_s);
    m_savePath = new QLineEdit(this);
    m_savePath->setObjectName(u"1017"_s);
    // The path can be read but not typed; it changes only through the folder chooser.
    m_savePath->setEnabled(false);
    m_chooseFolder = new QPushButton(u".."_s, this);
    m_chooseFolder->setObjectName(u"1015"_s);
    m_chooseFolder->setAutoDefault(false);
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(u"1026"_s);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(u"选择模板："_s, this), 0, 0);
    grid->addWidget(m_template, 0, 1, 1, 2);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(m_pictures);
    boxes->addWidget(m_summary);
    boxes->addStretch();
    grid->addLayout(boxes, 1, 1, 1, 2);
    grid->addWidget(new QLabel(u"文件编号："_s, this), 2, 0);
    grid->addWidget(m_fileNumber, 2, 1, 1, 2);
    grid->addWidget(new QLabel(u"保存位置："_s, this), 3, 0);
    grid->addWidget(m_savePath, 3, 1);
    grid->addWidget(m_chooseFolder, 3, 2);
    grid->addWidget(new QLabel(u"文件备注："_s, this), 4, 0);
    grid->addWidget(m_remark, 4, 1, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(makeDialogButtons(this));

    QStringList names;
    const TemplateCatalogue catalogue(m_services.configDir.templateFile(), m_services.configDir.programDir());
    for (const TemplateEntry &entry : catalogue.entries())
        names.append(entry.name);
    // Compares by the rules of the user's locale, since plain QString order goes by code units and
    // would not sort Chinese names as a reader expects.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    m_template->addItems(names);
    // Adding items to an empty combo box selects the first one. Resetting the index and the text
    // makes the dialog open with no template chosen.
    m_template->setCurrentIndex(-1);
    m_template->setEditText(QString());

    // Two digits each for year, month, day, hour, minute and second give a twelve-digit number.
    // Dialogs opened in different seconds thus propose different names, though the operator may
    // edit the number.
    m_fileNumber->setText(m_services.now().toString(u"yyMMddHHmmss"_s));
    m_savePath->setText(QDir::toNativeSeparators(m_services.defaultDocumentFolder()));

    connect(m_chooseFolder, &QPushButton::clicked, this, &ExportDocDialog::chooseSaveFolder);
}

void ExportDocDialog::chooseSaveFolder()
{
    const QString folder = m_services.files->chooseFolder(this, u" 请选择路径:   "_s, userDocumentsFolder());
    // A cancelled chooser gives an empty string, and the folder set before stays.
    if (!folder.isEmpty())
        m_savePath->setText(QDir::toNativeSeparators(folder));
}

// Reads the fields as they are at the moment of the call. The template's name is turned into a
// path through a freshly built catalogue, so an entry changed while the dialog was open is looked
// up in its present state.
ExportCommand ExportDocDialog::command() const
{
    ExportCommand command;
    command.urls = m_urls;
    const TemplateCatalogue catalogue(m_services.configDir.templateFile(), m_services.configDir.programDir());
    command.templatePath = catalogue.pathOf(m_template->currentText());
    command.pictures = m_pictures->isChecked();
    command.summary = m_summary->isChecked();
    command.fileNumber = m_fileNumber->text();
    command.savePath = m_savePath->text();
    return command;
}

void ExportDocDialog::accept()
{
    // One snapshot serves both checks and the hand-over, so what was checked is what gets written.
    const ExportCommand command = this->command();
    // A template registered before such files were refused (a binary .dot of an older station)
    // would be passed over for a blank document: the operator hears of it here instead.
    if (const QString refusal = templateSourceRefusal(command.templatePath); !refusal.isEmpty()) {
        m_services.prompts->information(this, refusal + u"\n请另选模板，或将其转换后重新添加。"_s);
        return;
    }
    // out and jiagong write {filepath}/{fileno}.docx and replace a document of that name; a file
    // number used again must not cost the operator an earlier document unasked.
    const QString target =
        QDir(QDir::fromNativeSeparators(command.savePath)).filePath(command.fileNumber + u".docx");
    // With the number 12 and a folder docs this looks for docs/12.docx. If the operator declines,
    // the dialog stays open so that the number or the folder can be changed.
    if (QFileInfo::exists(target)
        && !m_services.prompts->question(
            this, u"文件 %1 已经存在，是否覆盖？"_s.arg(QDir::toNativeSeparators(target))))
        return;
    // If the command file cannot be written the dialog stays open with its input, and the operator
    // can try again.
    if (handOverToDocumentProgram(m_services, m_program, exportCommandBytes(command), this))
        QDialog::accept();
}

COutportDocDlg::COutportDocDlg(DocumentDialogServices services, QString urls, QWidget *parent)
    : ExportDocDialog(DocumentProgram::Export, std::move(services), std::move(urls), parent)
{
    setObjectName(u"COutportDocDlg"_s);
}

CProcessDocDlg::CProcessDocDlg(DocumentDialogServices services, QString urls, QWidget *parent)
    : ExportDocDialog(DocumentProgram::Process, std::move(services), std::move(urls), parent)
{
    setObjectName(u"CProcessDocDlg"_s);
}

} // namespace tarvic
