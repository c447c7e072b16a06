/*
 * Lets the operator choose the database and proves that the choice works. The constructor fills
 * the boxes from global.xml. apply() takes one snapshot of them, writes it to global.xml and tests
 * it, then mirrorAndTest() writes the same snapshot to the mail helper's file and tests again. The
 * results come back through callbacks, so two flags carry the state between steps: m_testing
 * blocks a second run and closing, and m_closeWhenDone remembers that the first test succeeded.
 */
#include "cdbsetupdlg.h"

#include "core/store/articleservice.h"
#include "gui/common/filechooser.h"
#include "globalsetting.h"
#include "gui/mainwindow/userprompts.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {
namespace {

const QString kTestFailed = u"请检查数据库是否正常并检查账号密码是否正确！"_s;
const QString kWriteFailed = u"保存配置文件失败，请重试！"_s;

// The Qt parent owns the box, so the caller keeps a plain pointer and never deletes it.
QLineEdit *namedEdit(QWidget *parent, const QString &id)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(id);
    edit->setMinimumWidth(240);
    return edit;
}

} // namespace

// The prompts, article service and chooser are kept as references and must outlive the dialog; the
// config directory and protector are its own.
CDbSetupDlg::CDbSetupDlg(ConfigDir configDir, PasswordProtector protector, UserPrompts &prompts,
                         ArticleService &articles, FileChooser &chooser, QWidget *parent)
    : QDialog(parent)
    , m_configDir(std::move(configDir))
    , m_protector(std::move(protector))
    , m_prompts(prompts)
    , m_articles(articles)
    , m_chooser(chooser)
{
    setObjectName(u"CDbSetupDlg"_s);
    setWindowTitle(u"数据库设置"_s);

    auto *kindGroup = new QGroupBox(u"请选择您的数据库链接方式"_s, this);
    m_mssql = new QRadioButton(u"MSSQL链接方式"_s, kindGroup);
    m_mssql->setObjectName(u"1012"_s);
    m_pgsql = new QRadioButton(u"PostgreSQL链接方式"_s, kindGroup);
    m_pgsql->setObjectName(u"pgsql"_s);
    m_embedded = new QRadioButton(u"内置数据库（数据库文件）"_s, kindGroup);
    m_embedded->setObjectName(u"1013"_s);
    // The group makes the three kinds exclude one another. None is checked here, so selectedKind()
    // stays empty until a stored kind or the operator picks one.
    m_kinds = new QButtonGroup(this);
    for (QRadioButton *kind : {m_mssql, m_pgsql, m_embedded})
        m_kinds->addButton(kind);
    m_file = namedEdit(kindGroup, u"1112"_s);
    m_chooseFile = new QPushButton(u"浏览..."_s, kindGroup);
    m_chooseFile->setObjectName(u"chooseFile"_s);
    // Push buttons in a dialog are auto-default unless told otherwise; switched off here, this one
    // does not take the Enter key over from 应用 when it has the focus.
    m_chooseFile->setAutoDefault(false);
    connect(m_chooseFile, &QPushButton::clicked, this, &CDbSetupDlg::chooseDatabaseFile);
    auto *fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(24, 0, 0, 0);
    fileRow->addWidget(new QLabel(u"文件："_s, kindGroup));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_chooseFile);
    auto *kindLayout = new QVBoxLayout(kindGroup);
    kindLayout->addWidget(m_mssql);
    kindLayout->addWidget(m_pgsql);
    kindLayout->addWidget(m_embedded);
    kindLayout->addLayout(fileRow);

    auto *serverGroup = new QGroupBox(u"数据库服务器"_s, this);
    m_server = namedEdit(serverGroup, u"1084"_s);
    m_server->setPlaceholderText(u"主机名或地址[:端口]"_s);
    m_username = namedEdit(serverGroup, u"1085"_s);
    // Read before the password box is made, because the box must know from the start whether a
    // password is stored.
    const DatabaseSettings settings = readDatabaseSettings(m_configDir.globalFile(), m_protector);
    const bool known = settings.selectdb == u"mssql" || settings.selectdb == u"pgsql" || settings.selectdb == u"access";
    // A password under an unknown kind does not count as stored: the constructor then returns
    // before it fills m_storedPassword, and an untouched box would otherwise promise to keep a
    // password this dialog does not hold.
    m_password = makeStoredPasswordEdit(serverGroup, u"1086"_s, known && !settings.password.isEmpty());
    m_dbname = namedEdit(serverGroup, u"1087"_s);
    auto *form = new QFormLayout(serverGroup);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(u"数据库地址："_s, m_server);
    form->addRow(u"登录用户："_s, m_username);
    form->addRow(u"登录密码："_s, m_password);
    form->addRow(u"数据库名称："_s, m_dbname);

    m_testState = new QLabel(u"正在测试数据库连接，请稍候……"_s, this);
    m_testState->setObjectName(u"testState"_s);
    m_testBusy = new QProgressBar(this);
    m_testBusy->setRange(0, 0); // moving without a figure: the test's length is unknown
    m_testBusy->setTextVisible(false);
    m_testBusy->setMaximumHeight(12);
    // The row keeps its place while hidden, so the dialog does not jump when a test starts.
    for (QWidget *testing : {static_cast<QWidget *>(m_testState), static_cast<QWidget *>(m_testBusy)}) {
        QSizePolicy policy = testing->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        testing->setSizePolicy(policy);
    }
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(m_testState);
    testRow->addWidget(m_testBusy, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(u"应用"_s, QDialogButtonBox::AcceptRole);
    m_apply->setObjectName(u"1"_s);
    m_cancel = buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(u"1001"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDbSetupDlg::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDbSetupDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(kindGroup);
    layout->addWidget(serverGroup);
    layout->addLayout(testRow);
    layout->addWidget(buttons);
    // Has to come before the early return below, so that the test row is hidden and the buttons
    // work for an unknown kind too.
    setTesting(false);

    // An unknown kind leaves the choice and the boxes empty.
    if (!known)
        return;
    // The last branch can only mean "access", since known has already ruled out other values.
    QRadioButton *selected = settings.selectdb == u"mssql" ? m_mssql : settings.selectdb == u"pgsql" ? m_pgsql : m_embedded;
    selected->setChecked(true);
    m_server->setText(settings.server);
    m_username->setText(settings.username);
    m_dbname->setText(settings.dbname);
    m_file->setText(settings.accserver);
    // Held apart from the box, which shows only a placeholder; typedSettings() falls back on it
    // when the box is untouched.
    m_storedPassword = settings.password;
}

QString CDbSetupDlg::selectedKind() const
{
    if (m_mssql->isChecked())
        return u"mssql"_s;
    if (m_pgsql->isChecked())
        return u"pgsql"_s;
    if (m_embedded->isChecked())
        return u"access"_s;
    return {};
}

// Takes a snapshot of the boxes. With "abc" stored, an untouched box gives keepStoredPassword true
// and password "abc"; typing "xyz" gives false and "xyz"; typing and then erasing gives false and
// an empty password.
DatabaseSettings CDbSetupDlg::typedSettings() const
{
    DatabaseSettings settings;
    settings.server = m_server->text();
    settings.username = m_username->text();
    settings.keepStoredPassword = keepsStoredPassword(m_password);
    settings.password = settings.keepStoredPassword ? m_storedPassword : m_password->text();
    settings.dbname = m_dbname->text();
    settings.accserver = m_file->text();
    settings.selectdb = selectedKind();
    return settings;
}

void CDbSetupDlg::apply()
{
    if (m_testing)
        return;
    const DatabaseSettings settings = typedSettings();
    // Cleared for each run, so that a success in an earlier run cannot close the dialog after a
    // run that fails.
    m_closeWhenDone = false;
    setTesting(true);
    // Without a kind global.xml is left as it is and the first test is skipped; only the mirror is
    // written and tested.
    if (settings.selectdb.isEmpty()) {
        mirrorAndTest(settings);
        return;
    }
    // After a failed write the file does not hold the typed values, so a test now would say
    // nothing about them. The run goes straight on to the mirror.
    if (!writeDatabaseSettings(m_configDir.globalFile(), settings, m_protector)) {
        m_prompts.information(this, kWriteFailed);
        mirrorAndTest(settings);
        return;
    }
    // The settings are captured by value: the callback outlives this call, and the text boxes stay
    // editable during a test. The mirror thus gets the values that went to global.xml, not later
    // typing.
    testConnection([this, settings](bool ok) {
        if (ok) {
            emit databaseReady();
            // Only noted here, because the mirror still has to be written and tested before the
            // dialog may close.
            m_closeWhenDone = true;
        } else {
            m_prompts.information(this, kTestFailed);
        }
        mirrorAndTest(settings);
    });
}

// Second half of a run, and the one place where it ends. The dialog closes if either test
// succeeded: a good first test followed by a failed mirror write still closes it, while two failed
// tests leave it open for correction.
void CDbSetupDlg::mirrorAndTest(const DatabaseSettings &settings)
{
    // Each way out goes through this, so the buttons come back even after a failure. Listeners of
    // applyFinished() run before the dialog is accepted.
    auto finish = [this](bool close) {
        setTesting(false);
        emit applyFinished();
        if (close)
            QDialog::accept();
    };
    if (!writeSendMailMirror(m_configDir.sendMailFile(), settings)) {
        m_prompts.information(this, kWriteFailed);
        finish(m_closeWhenDone);
        return;
    }
    testConnection([this, finish](bool ok) {
        if (ok) {
            m_prompts.information(this, u"数据库链接成功！"_s);
            emit databaseReady();
        } else {
            m_prompts.information(this, kTestFailed);
        }
        finish(ok || m_closeWhenDone);
    });
}

void CDbSetupDlg::testConnection(std::function<void(bool)> done)
{
    // The service opens the database again when global.xml names another, so it tests what was
    // just written; the answer comes on this dialog's thread, and not at all once it is gone.
    m_articles.status(this, [done = std::move(done)](const DatabaseStatus &status) { done(status.ok); });
}

// Keeps the flag and the widgets in step. The flag is needed besides the disabled buttons because
// Escape and the window's close button reach reject() without them.
void CDbSetupDlg::setTesting(bool testing)
{
    m_testing = testing;
    m_testState->setVisible(testing);
    m_testBusy->setVisible(testing);
    m_apply->setEnabled(!testing);
    m_cancel->setEnabled(!testing);
    m_chooseFile->setEnabled(!testing);
}

void CDbSetupDlg::reject()
{
    // A test under way finishes first: its messages belong to this dialog.
    if (!m_testing)
        QDialog::reject();
}

void CDbSetupDlg::chooseDatabaseFile()
{
    // The box may hold a path relative to the program directory, so it is resolved from there and
    // not from the current directory; an absolute path passes through unchanged.
    const QString current = m_file->text().isEmpty()
        ? m_configDir.programDir()
        : QDir(m_configDir.programDir()).absoluteFilePath(m_file->text());
    const QString chosen = m_chooser.chooseDatabaseFile(this, current);
    if (chosen.isEmpty())
        return;
    // A file inside the program directory is kept relative, so the station folder can move.
    const QString relative = QDir(m_configDir.programDir()).relativeFilePath(QFileInfo(chosen).absoluteFilePath());
    // With the program in C:/station, C:/station/data/a.db becomes data/a.db. C:/other/a.db would
    // give ../other/a.db, and a file on D: has no relative form, so both keep the full path.
    m_file->setText(relative.startsWith(u"..") || QDir::isAbsolutePath(relative) ? chosen : relative);
    // A chosen file only matters to the embedded database, so that kind is selected along with it.
    m_embedded->setChecked(true);
}

} // namespace tarvic
