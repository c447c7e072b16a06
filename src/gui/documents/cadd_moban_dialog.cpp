/*
 * Takes a template's name and source file and adds the template to the program's catalogue. The
 * accept method checks the source, registers the name, and only then copies the file to the path
 * the catalogue gives for that name. The copy goes through a temporary file and a rename, so a
 * failure midway leaves an existing target untouched. The dialog closes only when all steps
 * succeed; otherwise it stays open with the input kept.
 */
#include "cadd_moban_dialog.h"

#include "gui/tree/caddclassdialog.h"
#include "gui/common/filechooser.h"
#include "gui/common/guilog.h"
#include "core/exchange/templatecatalogue.h"
#include "gui/mainwindow/userprompts.h"
#include "wordfiles.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

// On false the reason is in *error, which must not be null. Every failing return also drops the
// partial file, because QTemporaryFile deletes it in its destructor.
bool replaceFileWithCopy(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    // The temporary file lies beside the target because a rename cannot cross file systems.
    QTemporaryFile part(target + u".XXXXXX.part"_s);
    if (!part.open()) {
        *error = part.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        // An empty block alone is no proof of failure, so the error state decides.
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            return false;
        }
        // A short write, as on a full disk, counts as failure; otherwise a truncated template
        // could replace a whole one.
        if (part.write(block) != block.size()) {
            *error = part.errorString();
            return false;
        }
    }
    // Buffered bytes must reach the file before the rename, or the target could appear incomplete
    // and a late write error would go unnoticed.
    if (!part.flush()) {
        *error = part.errorString();
        return false;
    }
    // QTemporaryFile creates files that only the owner may read; the copy would keep that
    // restriction after the rename.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    // rename() replaces the target in one step, which QFile::rename does not.
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        *error = u"cannot replace "_s + target;
        return false;
    }
    // After the rename nothing is left under the temporary name to clean up.
    part.setAutoRemove(false);
    return true;
}

CAdd_moban_dialog::CAdd_moban_dialog(DocumentDialogServices services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(u"CAdd_moban_dialog"_s);
    setWindowTitle(u"添加模板"_s);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"1005"_s);
    m_source = new QLineEdit(this);
    m_source->setObjectName(u"1020"_s);
    m_source->setMinimumWidth(260);
    m_chooseSource = new QPushButton(u".."_s, this);
    m_chooseSource->setObjectName(u"1019"_s);
    // Keeps Enter in a text field from opening the file chooser.
    m_chooseSource->setAutoDefault(false);

    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(m_source);
    sourceRow->addWidget(m_chooseSource);
    auto *form = new QFormLayout;
    form->addRow(new QLabel(u"模板名称："_s, this), m_name);
    form->addRow(new QLabel(u"模板位置："_s, this), sourceRow);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(makeDialogButtons(this));

    connect(m_chooseSource, &QPushButton::clicked, this, &CAdd_moban_dialog::chooseSourceFile);
}

void CAdd_moban_dialog::chooseSourceFile()
{
    const FileRequest request{{}, {}, u"Word template (*.dotx *.docx);;All files (*)"_s, userDocumentsFolder()};
    m_source->setText(QDir::toNativeSeparators(m_services.files->openFileName(this, request)));
}

void CAdd_moban_dialog::accept()
{
    const QString name = m_name->text();
    // The document programs would pass over a template they cannot read and make a blank
    // document instead: such a file is refused before the catalogue names it.
    if (const QString refusal = templateSourceRefusal(m_source->text()); !refusal.isEmpty()) {
        m_services.prompts->information(this, refusal);
        return;
    }
    const TemplateCatalogue catalogue(m_services.configDir.templateFile(), m_services.configDir.programDir());
    // Adding the name is also the check for duplicates and forbidden characters, so there is no
    // separate validation. Only Added goes on to the copy.
    switch (catalogue.add(name)) {
    case TemplateCatalogue::AddResult::NameTaken:
        m_services.prompts->information(this, u"模板名称已经存在，请更换其他名称"_s);
        return;
    case TemplateCatalogue::AddResult::NameRefused:
        m_services.prompts->information(
            this, u"模板名称不能为空，不能以“.”开头，不能含有“..”、路径分隔符或 : * ? \" < > | 等字符，请更换其他名称"_s);
        return;
    case TemplateCatalogue::AddResult::NotSaved:
        m_services.prompts->information(this, u"保存配置文件失败，请重试！"_s);
        return;
    case TemplateCatalogue::AddResult::Added:
        break;
    }
    // The catalogue keeps the entry when the copy fails, as it always has: a second try then
    // reports the name as taken.
    const QString target = catalogue.templatePathFor(name);
    // The template folder may not exist yet, and the temporary file could not be created without
    // it.
    QDir().mkpath(catalogue.templateFolder());
    QString error;
    if (!replaceFileWithCopy(m_source->text(), target, &error)) {
        qCWarning(lcGui) << "template file not copied:" << m_source->text() << "to" << target << error;
        return;
    }
    m_services.prompts->information(this, u"增加模板成功！"_s);
    QDialog::accept();
}

} // namespace tarvic
