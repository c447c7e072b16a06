/*
 * Drives the mail push window and its settings dialog through their own methods and checks the
 * labels, lists, reports and prompts they leave behind. The push test writes XML files into a
 * station's folder, inserts articles into its store and lets the window push to a MailServer
 * running in the test. Each push ends in a pushFinished signal, which waitForPush turns into a
 * report, so pushes are taken strictly one after another. The dialog test needs no station: it
 * passes settings directly and reads one prompt per attempt.
 */
#include "core/config/gbk.h"
#include "tests/common/screenshot.h"
#include "tests/gui/guifixture.h"
#include "tests/config/configfixture.h"
#include "mailserver.h"
#include "mailpush/sendmailwindow.h"
#include "tests/store/storefixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;
using namespace tarvic::testing;

namespace {

void writeServer(const ConfigDir &dir, int port)
{
    writeConfigXml(dir.configFile(u"mailpush.xml"_s),
                u"<config><smtp host=\"%1\" port=\"%2\" security=\"none\" user=\"\" password=\"\" from=\"s@example.com\"/>"
                u"<push interval=\"5\" threshold=\"1\" subject=\"舆情预警\"/></config>"_s
                    .arg(port ? u"127.0.0.1"_s : QString())
                    .arg(port ? port : 25));
}

// A label that is not found reads as empty text, so the contains() checks fail with a message
// instead of dereferencing null.
QString labelText(const QWidget &window, const QString &name)
{
    const auto *label = window.findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

// The spy is connected only here, after the caller has asked for the push, so this works because
// pushFinished arrives later through the event loop. It returns the first report that comes.
// QVERIFY cannot be used in a function that returns a value, hence qFatal after 60 seconds.
PushReport waitForPush(SendMailWindow &window)
{
    QSignalSpy spy(&window, &SendMailWindow::pushFinished);
    if (!spy.wait(60000))
        qFatal("no push finished");
    QCoreApplication::processEvents(); // the queued display of the report
    return spy.front().front().value<PushReport>();
}

void insert(const test::Station &station, const QString &url, const QString &title)
{
    QCOMPARE(station.store()->insert(record(url, title, u"新闻{+}国内"_s)), InsertResult::Stored);
}

} // namespace

class TestSendMailWindow : public QObject {
    Q_OBJECT

private slots:
    void showsStateResultsAndRetries();
    void settingsDialogSendsATestMail();

private:
    test::Stations m_stations;
};

void TestSendMailWindow::showsStateResultsAndRetries()
{
    test::Station station(m_stations.uniquePath(u"window"_s), SqlDialect::Kind::Sqlite);
    QVERIFY(station.store()->isOpen());
    const ConfigDir &dir = station.configDir();
    // Written before the window is built, so that its first push finds no server.
    writeServer(dir, 0);
    writeConfigXml(dir.configFile(u"keyword.xml"_s), u"<config><keyword name=\"事故\" weight=\"1\"/></config>"_s);
    writeConfigXml(dir.configFile(u"maillist.xml"_s),
                u"<config><user name=\"甲\" mail=\"jia@example.com\" enabled=\"1\" classes=\"\"/></config>"_s);
    FakePrompts prompts;
    SendMailWindow window(dir, station.protector(), prompts);
    QVERIFY2(labelText(window, u"state"_s).contains(u"未设置邮件服务器"_s), qPrintable(labelText(window, u"state"_s)));
    // No pushNow() comes before this: the window makes its first push by itself.
    QCOMPARE(waitForPush(window).outcome, PushReport::Outcome::Off);
    auto *log = window.findChild<QListWidget *>(u"log"_s);
    QCOMPARE(log->count(), 1);

    MailServer server;
    writeServer(dir, server.port());
    // The window stays the same while the file under it changes, so a push has to work from the
    // settings as they are now.
    window.pushNow();
    QVERIFY(waitForPush(window).started);
    QCOMPARE(labelText(window, u"state"_s), u"运行中"_s);
    // The title holds the keyword 事故 of weight 1, which reaches the threshold of 1. It is inserted
    // after the push that reported started, and the next push sends one mail for it.
    insert(station, u"http://a.example/1"_s, u"矿山事故"_s);
    window.pushNow();
    QCOMPARE(waitForPush(window).mails, 1);
    auto *recipients = window.findChild<QTableWidget *>(u"recipients"_s);
    QCOMPARE(recipients->rowCount(), 1);
    QVERIFY2(recipients->item(0, 2)->text().contains(u"已发送 1 条"_s), qPrintable(recipients->item(0, 2)->text()));
    QCOMPARE(labelText(window, u"pending"_s), u"待发预警：0 条"_s);
    // One log line for each push so far: the one without a server, the starting one and the one
    // that sent a mail.
    QCOMPARE(log->count(), 3);
    saveScreenshot(window, u"SendMailWindow"_s);
    // The next regular push comes after the interval.
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(window.nextPush()) - 5 * 60) < 10);

    // Server down: the row stays pending and the tries come after 1, then 2 minutes.
    server.stop();
    insert(station, u"http://a.example/2"_s, u"车辆事故"_s);
    for (int minutes : {1, 2}) {
        // Pushing by hand saves waiting out the retry delay; each failure still sets the next try,
        // 60 and then 120 seconds ahead.
        window.pushNow();
        const PushReport failed = waitForPush(window);
        QCOMPARE(failed.outcome, PushReport::Outcome::ServerFailed);
        QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(window.nextPush()) - minutes * 60) < 10);
    }
    // Two failed tries of the same article still count as one pending row.
    QCOMPARE(labelText(window, u"pending"_s), u"待发预警：1 条"_s);
    // The newest log line is on top, so item 0 belongs to the last failure.
    QVERIFY2(log->item(0)->text().contains(u"Couldn't connect"_s), qPrintable(log->item(0)->text()));

    window.setPaused(true);
    QCOMPARE(labelText(window, u"state"_s), u"已暂停"_s);
    QVERIFY(labelText(window, u"next"_s).isEmpty());
}

void TestSendMailWindow::settingsDialogSendsATestMail()
{
    // The server accepts only the password "right", while the settings start with "wrong", so the
    // login fails until the field is filled in.
    MailServer::Options options;
    options.user = u"station"_s;
    options.password = u"right"_s;
    MailServer server(options);
    MailPushSettings settings;
    settings.host = u"127.0.0.1"_s;
    settings.port = server.port();
    settings.user = u"station"_s;
    settings.password = u"wrong"_s;
    settings.from = u"station@example.com"_s;
    FakePrompts prompts;
    MailPushSettingsDialog dialog(settings, prompts);

    dialog.testRecipientEdit()->setText(u"not an address"_s);
    dialog.sendTestMail();
    // The message is read right after the call, so sendTestMail() has to finish its attempt before
    // it returns. Each call adds one message, hence the indexes 0, 1 and 2.
    QVERIFY2(prompts.messages.value(0).contains(u"测试收件地址不正确"_s), qPrintable(prompts.messages.value(0)));
    dialog.testRecipientEdit()->setText(u"ops@example.com"_s);
    dialog.sendTestMail();
    // 535 is the SMTP reply for a failed login.
    QVERIFY2(prompts.messages.value(1).contains(u"535"_s), qPrintable(prompts.messages.value(1)));
    // The values as typed count, before they are saved; an empty password field keeps the stored one.
    QCOMPARE(dialog.settings().password, u"wrong"_s);
    dialog.passwordEdit()->setText(u"right"_s);
    dialog.sendTestMail();
    QVERIFY2(prompts.messages.value(2).contains(u"测试邮件已发送"_s), qPrintable(prompts.messages.value(2)));
    const auto mails = server.mails();
    // Only the third attempt delivered: the bad address and the refused login left no mail on the
    // server.
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.front().envelope, QStringList{u"ops@example.com"_s});
    QCOMPARE(mails.front().headers.value(u"subject"_s), u"舆情预警：测试邮件"_s);
    QCOMPARE(mails.front().text, u"这是邮件实时PUSH的测试邮件。"_s);
}

QTEST_MAIN(TestSendMailWindow)
#include "tst_sendmailwindow.moc"
