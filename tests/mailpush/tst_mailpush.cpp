/*
 * Runs complete mail pushes from a station with a database to a local mail server, then compares
 * the push's report with the mails that arrived. The push tests share one order: write settings,
 * keywords and receivers, run a first push that only marks the starting point, insert rows, and
 * push again. Without that first push the inserted rows would count as history and never be
 * mailed. What was already sent is remembered in the station's database, so successive pushes in a
 * test depend on the earlier ones. Other cases cover retry pauses, sealed settings, the command
 * line program and locking between pushes.
 */
#include "mailpush/digest.h"
#include "core/config/gbk.h"
#include "mailpush/mailpush.h"
#include "mailpush/mailpushsettings.h"
#include "core/store/serverlock.h"
#include "tests/config/configfixture.h"
#include "mailserver.h"
#include "tests/store/storefixture.h"

#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;
using namespace tarvic::testing;

namespace {

// mailpush.xml as delivered, then the test's values through the settings writer (password sealed).
void writePushSettings(const Station &station, const MailPushSettings &settings)
{
    // This replaces the whole file, so anything a test added by other means, such as the cafile
    // attribute, is lost and has to be added after this call.
    writeConfigXml(station.configDir().configFile(u"mailpush.xml"_s),
                u"<config><smtp host=\"\" port=\"25\" security=\"none\" user=\"\" password=\"\" from=\"\"/>"
                u"<push interval=\"5\" threshold=\"1\" subject=\"舆情预警\"/></config>"_s);
    // A failing QVERIFY leaves only this helper; the calling test is marked failed but carries on.
    QVERIFY(writeMailPushSettings(station.configDir().configFile(u"mailpush.xml"), settings, station.protector()));
}

MailPushSettings serverSettings(const MailServer &server)
{
    // The port is taken from the server at this moment, so a test that replaces its server has to
    // set it and write the settings again.
    MailPushSettings settings;
    settings.host = u"127.0.0.1"_s;
    settings.port = server.port();
    settings.from = u"station@example.com"_s;
    return settings;
}

void writeKeywords(const Station &station, const QString &entries)
{
    // The entries are raw XML and replace the previous keywords, which lets a test use odd weights
    // or drop a keyword between pushes.
    writeConfigXml(station.configDir().configFile(u"keyword.xml"_s), u"<config>"_s + entries + u"</config>"_s);
}

// Receivers by the address of the one envelope recipient.
QHash<QString, QList<ReceivedMail>> byRecipient(const QList<ReceivedMail> &mails)
{
    // The key joins the whole envelope, so a mail sent to two addresses would land under "a,b" and
    // be missed by a lookup for either one. The lookups thereby also show that each receiver got a
    // separate mail.
    QHash<QString, QList<ReceivedMail>> result;
    for (const ReceivedMail &mail : mails)
        result[mail.envelope.join(u',')].append(mail);
    return result;
}

// A station ready to push to `server`: the keyword entries and the address book's users as given.
void preparePush(const Station &station, const MailServer &server, const QString &keywords, const QString &users)
{
    // Only configuration is written here. The push that marks the starting point is left to the
    // test, which may want rows stored before it.
    writePushSettings(station, serverSettings(server));
    writeKeywords(station, keywords);
    writeConfigXml(station.configDir().configFile(u"maillist.xml"_s), u"<config>"_s + users + u"</config>"_s);
}

void insert(const Station &station, const QString &url, const QString &title, const QString &topclass)
{
    // A row the store does not accept as new fails here, rather than later as a puzzling missing
    // mail.
    QCOMPARE(station.store()->insert(record(url, title, topclass)), InsertResult::Stored);
}

} // namespace

class TestMailPush : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { warnWhenPgsqlIsSkipped(); }
    void retryPauses_data();
    void retryPauses();
    void settingsKeepThePasswordSealed();
    void digestsByCategoryOnceEach_data() { addEngines(); }
    void digestsByCategoryOnceEach();
    void reprintsMailedOnceWithTheirSpread_data() { addEngines(); }
    void reprintsMailedOnceWithTheirSpread();
    void serverDownLoginRefusedAndRefusedRecipient();
    void secureConnections_data();
    void secureConnections();
    void onceExitCodesAndSummary();
    void unrecordedDigestIsTheOnlyRepeat();
    void aRowCommittedLateIsStillMailed();
    void onePushAtATime_data();
    void onePushAtATime();

private:
    // Hands out a separate path per station, so rows and sent records of one test do not leak into
    // another.
    Stations m_stations;
};

void TestMailPush::retryPauses_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("minutes");
    // The pause doubles with each failure, 2^(n-1) minutes: 1, 2, 4 and, at the fifth, 16. The
    // sixth would be 32 and is cut to 30.
    QTest::newRow("first") << 1 << 1;
    QTest::newRow("second") << 2 << 2;
    QTest::newRow("third") << 3 << 4;
    QTest::newRow("fifth") << 5 << 16;
    QTest::newRow("sixth, capped") << 6 << 30;
    // 2^39 does not fit a 32-bit int, so the cap has to work without first computing the doubled
    // value in one.
    QTest::newRow("many") << 40 << 30;
}

void TestMailPush::retryPauses()
{
    QFETCH(int, failures);
    QFETCH(int, minutes);
    // count() drops the unit, so this comparison also requires the pause to be expressed in
    // minutes.
    QCOMPARE(retryPause(failures).count(), minutes);
}

void TestMailPush::settingsKeepThePasswordSealed()
{
    Station station(m_stations.uniquePath(u"settings"_s), SqlDialect::Kind::Sqlite);
    MailPushSettings settings;
    settings.host = u"mail.example.com"_s;
    // Port, security, interval, threshold and subject all differ from the delivered file written
    // first, so reading back the delivered values cannot pass for success.
    settings.port = 465;
    settings.security = MailPushSettings::Security::Tls;
    settings.user = u"station"_s;
    settings.password = u"秘密 pass&word"_s;
    settings.from = u"station@example.com"_s;
    settings.verifyCertificate = false;
    settings.intervalMinutes = 7;
    settings.threshold = 3;
    settings.subject = u"预警"_s;
    writePushSettings(station, settings);
    const QString path = station.configDir().configFile(u"mailpush.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = gbk::decode(file.readAll());
    // In XML the password's ampersand would appear as &amp;, so the search uses the escaped form;
    // the plain form could never be found and the check would prove nothing.
    QVERIFY2(!text.contains(u"pass&amp;word"_s) && text.contains(u"password=\"sbx1:"_s), qPrintable(text));
    // Opening the sealed password takes the same protector that sealed it.
    const MailPushSettings back = readMailPushSettings(path, station.protector());
    QCOMPARE(back.password, settings.password);
    QCOMPARE(back.security, settings.security);
    QCOMPARE(back.port, 465);
    QCOMPARE(back.verifyCertificate, false);
    QCOMPARE(back.threshold, 3);
    QCOMPARE(back.intervalMinutes, 7);
    QCOMPARE(back.subject, settings.subject);
}

void TestMailPush::digestsByCategoryOnceEach()
{
    TARVIC_STATION(station);
    QVERIFY(station->store()->isOpen());
    MailServer server;
    // 甲 takes one category, 乙 everything, 丙 is switched off and 丁 takes a subcategory. The empty
    // weight and the weight "x" are deliberate: titles matching those keywords are still expected
    // in the mails.
    preparePush(*station, server,
                u"<keyword name=\"食品安全\" weight=\"3\"/><keyword name=\"事故\" weight=\"\"/>"
                u"<keyword name=\"ABC\" weight=\"x\"/>"_s,
                u"<user name=\"甲\" mail=\"jia@example.com\" enabled=\"1\" classes=\"新闻\"/>"
                u"<user name=\"乙\" mail=\"yi@example.com\" enabled=\"1\" classes=\"\"/>"
                u"<user name=\"丙\" mail=\"bing@example.com\" enabled=\"0\" classes=\"\"/>"
                u"<user name=\"丁\" mail=\"ding@example.com\" enabled=\"1\" classes=\"政务/通知\"/>"_s);

    // History is never mailed: the first push only records where it starts.
    insert(*station, u"http://a.example/old"_s, u"旧的食品安全事故"_s, u"新闻{+}国内"_s);
    PushReport first = runMailPush(station->configDir(), station->protector());
    QVERIFY2(first.outcome == PushReport::Outcome::Done && first.started, qPrintable(first.describe()));
    QCOMPARE(first.mails, 0);

    // Row 1 concerns 甲 and 乙, row 2 has no keyword, row 3 concerns 乙 and 丁, and row 4 only 乙,
    // since 政务/公告 is not 丁's category. Row 4 also needs full-width ＡＢＣ to match the keyword ABC.
    insert(*station, u"http://a.example/1"_s, u"某地食品安全<检查>"_s, u"新闻{+}国内"_s);
    insert(*station, u"http://a.example/2"_s, u"一般新闻"_s, u"新闻{+}国内"_s);
    insert(*station, u"http://g.example/3"_s, u"交通事故通报"_s, u"政务{+}通知{+}市政府"_s);
    insert(*station, u"http://g.example/4"_s, u"ＡＢＣ公司公告"_s, u"政务{+}公告{+}市政府"_s);
    PushReport second = runMailPush(station->configDir(), station->protector());
    QVERIFY2(second.outcome == PushReport::Outcome::Done, qPrintable(second.describe()));
    // Rows are counted once however many receivers get them: 甲 gets 1, 乙 3 and 丁 1, yet the total
    // is 3 and not 5.
    QCOMPARE(second.summaryLine(), u"mails: 3, rows: 3, recipients refused: 0"_s);
    QCOMPARE(second.exitCode(), 0);

    auto mails = byRecipient(server.mails());
    QCOMPARE(mails.keys().size(), 3);
    // Checked before front() below, which must not be called on an empty list.
    QCOMPARE(mails.value(u"jia@example.com"_s).size(), 1);
    const ReceivedMail jia = mails.value(u"jia@example.com"_s).front();
    QCOMPARE(jia.headers.value(u"to"_s), u"<jia@example.com>"_s);
    QCOMPARE(jia.headers.value(u"subject"_s), u"舆情预警：1 条 (某地食品安全<检查>)"_s);
    // The header carries the title's angle brackets as they are, while the HTML part has to escape
    // them and still place the highlight around the keyword.
    QVERIFY2(jia.html.contains(u"<a href=\"http://a.example/1\">某地<mark>食品安全</mark>&lt;检查&gt;</a>"_s),
             qPrintable(jia.html));
    // The page name 国内 and the category 新闻 are split from the row's topclass into separate cells.
    QVERIFY(jia.html.contains(u"<td>news.example.cn</td><td>国内</td><td>新闻</td>"_s));
    QVERIFY(jia.text.contains(u"某地食品安全<检查>\n  http://a.example/1"_s));
    // 事故 is a keyword too, but its row lies under 政务, so it must not reach a receiver limited to
    // 新闻.
    QVERIFY(!jia.text.contains(u"事故"_s) && !jia.text.contains(u"一般新闻"_s));

    const ReceivedMail yi = mails.value(u"yi@example.com"_s).front();
    QCOMPARE(yi.headers.value(u"to"_s), u"<yi@example.com>"_s);
    // Only the count is fixed here; which of the three titles the subject names is left open.
    QVERIFY(yi.headers.value(u"subject"_s).startsWith(u"舆情预警：3 条 ("_s));
    for (const QString &title : {u"某地食品安全"_s, u"交通事故通报"_s, u"ＡＢＣ公司公告"_s})
        QVERIFY2(yi.text.contains(title), qPrintable(title));
    QVERIFY(!yi.text.contains(u"旧的"_s));
    QVERIFY(!yi.text.contains(u"一般新闻"_s));

    const ReceivedMail ding = mails.value(u"ding@example.com"_s).front();
    QVERIFY(ding.text.contains(u"交通事故通报"_s));
    QVERIFY(!ding.text.contains(u"ＡＢＣ"_s) && !ding.text.contains(u"食品安全"_s));

    // Nothing twice; a new row and a keyword added to keyword.xml count at the next push.
    server.clear();
    PushReport third = runMailPush(station->configDir(), station->protector());
    QCOMPARE(third.summaryLine(), u"mails: 0, rows: 0, recipients refused: 0"_s);
    QVERIFY(server.mails().isEmpty());
    // The file is replaced, so 事故 and ABC are gone and 暴雨 is new. The push has to read the
    // keywords afresh to find the next row.
    writeKeywords(*station, u"<keyword name=\"食品安全\" weight=\"3\"/><keyword name=\"暴雨\" weight=\"2\"/>"_s);
    insert(*station, u"http://a.example/5"_s, u"暴雨预警"_s, u"新闻{+}地方{+}北京"_s);
    PushReport fourth = runMailPush(station->configDir(), station->protector());
    // One row goes to 甲 and 乙. 丁 has no matching row and gets no mail at all, not an empty digest.
    QCOMPARE(fourth.summaryLine(), u"mails: 2, rows: 1, recipients refused: 0"_s);
    mails = byRecipient(server.mails());
    // Compared as sets because a QHash has no defined key order.
    QCOMPARE(QSet<QString>(mails.keyBegin(), mails.keyEnd()),
             (QSet<QString>{u"jia@example.com"_s, u"yi@example.com"_s}));
    QVERIFY(mails.value(u"jia@example.com"_s).front().text.contains(u"暴雨预警"_s));
}

void TestMailPush::reprintsMailedOnceWithTheirSpread()
{
    TARVIC_STATION(station);
    QVERIFY(station->store()->isOpen());
    MailServer server;
    preparePush(*station, server, u"<keyword name=\"稳就业\" weight=\"3\"/>"_s,
                u"<user name=\"乙\" mail=\"yi@example.com\" enabled=\"1\" classes=\"\"/>"_s);

    // The story's first row is stored before the push starts: it is not mailed, but it counts
    // in how far the story spread (the database's rows of the story, not the digest's).
    insert(*station, u"http://a.example/first"_s, u"国务院常务会议部署稳就业六项措施"_s, u"新闻{+}国内"_s);
    QVERIFY(runMailPush(station->configDir(), station->protector()).started);
    // The first and third of these rows are the stored story again, one with a site name appended
    // and one with a 【转载】 mark in front. The second is a different story that shares only the
    // keyword.
    insert(*station, u"http://b.example/1"_s, u"国务院常务会议部署稳就业六项措施_新浪新闻"_s, u"新闻{+}国内"_s);
    insert(*station, u"http://c.example/2"_s, u"某市举办稳就业专场招聘会"_s, u"新闻{+}地方"_s);
    insert(*station, u"http://d.example/3"_s, u"【转载】国务院常务会议部署稳就业六项措施"_s, u"新闻{+}国内"_s);

    const PushReport push = runMailPush(station->configDir(), station->protector());
    QVERIFY2(push.outcome == PushReport::Outcome::Done, qPrintable(push.describe()));
    // The reprint counts as a handled row although the digest lists only two entries: 3 rows, 2
    // stories.
    QCOMPARE(push.summaryLine(), u"mails: 1, rows: 3, recipients refused: 0"_s);
    const QList<ReceivedMail> mails = server.mails();
    QCOMPARE(int(mails.size()), 1);
    const ReceivedMail &mail = mails.front();
    // The number in the subject is that of stories, not rows, and the title is that of the story's
    // first row in this push, site name included.
    QCOMPARE(mail.headers.value(u"subject"_s), u"舆情预警：2 条 (国务院常务会议部署稳就业六项措施_新浪新闻)"_s);
    QCOMPARE(int(mail.text.count(u"部署稳就业六项措施"_s)), 1);
    // The 3 is made up of the row stored before the start and the two from b.example and
    // d.example, although only the last two belong to this push.
    QVERIFY2(mail.text.contains(u"国务院常务会议部署稳就业六项措施_新浪新闻（3 家转载）\n  http://b.example/1"_s),
             qPrintable(mail.text));
    QVERIFY(!mail.text.contains(u"d.example"_s));
    // The line break directly after the title shows that a story with a single row carries no
    // reprint note.
    QVERIFY(mail.text.contains(u"某市举办稳就业专场招聘会\n"_s));
    QCOMPARE(int(mail.html.count(u"部署<mark>稳就业</mark>六项措施"_s)), 1);
    QVERIFY2(mail.html.contains(u"六项措施_新浪新闻</a>（3 家转载）</td>"_s), qPrintable(mail.html));

    // The reprint went out with its story: the next push has nothing to send.
    server.clear();
    QCOMPARE(runMailPush(station->configDir(), station->protector()).summaryLine(),
             u"mails: 0, rows: 0, recipients refused: 0"_s);
    QVERIFY(server.mails().isEmpty());
}

void TestMailPush::serverDownLoginRefusedAndRefusedRecipient()
{
    Station station(m_stations.uniquePath(u"failures"_s), SqlDialect::Kind::Sqlite);
    QVERIFY(station.store()->isOpen());
    MailServer::Options options;
    options.user = u"station"_s;
    options.password = u"right"_s;
    // This address is refused as a recipient while the login and the other receiver are
    // unaffected.
    options.refuse = {u"bad@example.com"_s};
    auto server = std::make_unique<MailServer>(options);
    MailPushSettings settings = serverSettings(*server);
    settings.user = u"station"_s;
    settings.password = u"wrong"_s;
    writePushSettings(station, settings);
    writeKeywords(station, u"<keyword name=\"事故\" weight=\"1\"/>"_s);
    writeConfigXml(station.configDir().configFile(u"maillist.xml"_s),
                u"<config><user name=\"甲\" mail=\"jia@example.com\" enabled=\"1\" classes=\"\"/>"
                u"<user name=\"坏\" mail=\"bad@example.com\" enabled=\"1\" classes=\"\"/></config>"_s);
    // The password is still wrong here and the start succeeds all the same, so marking the
    // starting point must not depend on logging in to the server.
    QCOMPARE(runMailPush(station.configDir(), station.protector()).started, true);
    insert(station, u"http://a.example/1"_s, u"矿山事故"_s, u"新闻{+}国内"_s);

    // Wrong password: nothing sent, the row stays pending, the server's words are kept.
    PushReport refusedLogin = runMailPush(station.configDir(), station.protector());
    QCOMPARE(refusedLogin.exitCode(), 3);
    // 535 is the SMTP reply for failed authentication; it has to reach the report so that the
    // operator sees the actual cause.
    QVERIFY2(refusedLogin.reason.contains(u"535"_s), qPrintable(refusedLogin.reason));
    // Pending counts rows, not deliveries: one row is owed to two receivers and the figure is
    // still 1.
    QCOMPARE(refusedLogin.pending, 1);
    QVERIFY(server->mails().isEmpty());

    // Server down: the same.
    settings.password = u"right"_s;
    // With the password corrected first, the stopped server is the only cause left for the next
    // failure.
    writePushSettings(station, settings);
    server->stop();
    PushReport down = runMailPush(station.configDir(), station.protector());
    QCOMPARE(down.exitCode(), 3);
    QCOMPARE(down.summaryLine(), u"mails: 0, rows: 0, recipients refused: 0"_s);

    // Up again: the pending row goes to the good address; the refused one is named and skipped.
    server->start();
    PushReport up = runMailPush(station.configDir(), station.protector());
    // Code 4 means mail went out but some recipient was refused, as opposed to 3 above, where
    // nothing could be sent.
    QCOMPARE(up.exitCode(), 4);
    QCOMPARE(up.summaryLine(), u"mails: 1, rows: 1, recipients refused: 1"_s);
    // Index 1 is the second user of the address book, and 550 is the SMTP reply for a refused
    // mailbox.
    QVERIFY2(up.recipients.value(1).reason.contains(u"550"_s), qPrintable(up.recipients.value(1).reason));
    const auto mails = server->mails();
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.front().envelope, QStringList{u"jia@example.com"_s});

    // The refused address stays owed its row; the good one never gets it again.
    server->stop();
    options.refuse.clear();
    // The options are handed over at construction, so dropping the refusal takes a new server, and
    // its port has to be written to the settings again.
    server = std::make_unique<MailServer>(options);
    settings.port = server->port();
    writePushSettings(station, settings);
    PushReport later = runMailPush(station.configDir(), station.protector());
    QCOMPARE(later.summaryLine(), u"mails: 1, rows: 1, recipients refused: 0"_s);
    QCOMPARE(server->mails().size(), 1);
    // Sent rows have to be remembered per receiver. A single mark on the row would either lose
    // this mail or send the other receiver a second copy.
    QCOMPARE(server->mails().front().envelope, QStringList{u"bad@example.com"_s});
}

void TestMailPush::secureConnections_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<QString>("check"); // "ca": checked against the certificate, "none": off, "system"
    QTest::addColumn<int>("exitCode");
    QTest::newRow("starttls, checked") << u"starttls"_s << u"ca"_s << 0;
    QTest::newRow("tls, checked") << u"tls"_s << u"ca"_s << 0;
    QTest::newRow("starttls, self-signed refused") << u"starttls"_s << u"system"_s << 3;
    QTest::newRow("tls, self-signed refused") << u"tls"_s << u"system"_s << 3;
    QTest::newRow("tls, check off") << u"tls"_s << u"none"_s << 0;
    // Here "plain" has nothing to do with certificates: the client is set to use no encryption
    // while the server is set up for STARTTLS, and the push must fail.
    QTest::newRow("starttls required, plain asked") << u"starttls"_s << u"plain"_s << 3;
}

void TestMailPush::secureConnections()
{
    QFETCH(QString, security);
    QFETCH(QString, check);
    QFETCH(int, exitCode);
    Station station(m_stations.uniquePath(u"tls"_s), SqlDialect::Kind::Sqlite);
    QVERIFY(station.store()->isOpen());
    QString certificate;
    QString key;
    QVERIFY(makeCertificate(station.configDir().programDir(), certificate, key));
    MailServer::Options options;
    options.security = security;
    options.certificate = certificate;
    options.key = key;
    options.user = u"station"_s;
    options.password = u"right"_s;
    MailServer server(options);
    MailPushSettings settings = serverSettings(server);
    settings.user = u"station"_s;
    settings.password = u"right"_s;
    // Except for "plain", the client uses the same mode as the server, so the outcome then depends
    // on the certificate check alone.
    settings.security = check == u"plain" ? MailPushSettings::Security::None
        : security == u"tls"              ? MailPushSettings::Security::Tls
                                          : MailPushSettings::Security::StartTls;
    // Checking stays on for "system", where no cafile is given, so the self-signed certificate has
    // no trusted issuer and the connection must fail.
    settings.verifyCertificate = check != u"none";
    writePushSettings(station, settings);
    // The attribute is added straight to the file after writePushSettings, which would otherwise
    // overwrite it. It names the server's own certificate as the one to check against.
    if (check == u"ca") {
        SettingsFile file(station.configDir().configFile(u"mailpush.xml"));
        file.next(u"smtp").setAttribute(u"cafile", certificate);
        QVERIFY(file.save());
    }
    writeKeywords(station, u"<keyword name=\"事故\" weight=\"1\"/>"_s);
    writeConfigXml(station.configDir().configFile(u"maillist.xml"_s),
                u"<config><user name=\"甲\" mail=\"jia@example.com\" enabled=\"1\" classes=\"\"/></config>"_s);
    QVERIFY(runMailPush(station.configDir(), station.protector()).started);
    insert(station, u"http://a.example/1"_s, u"矿山事故"_s, u"新闻{+}国内"_s);
    const PushReport report = runMailPush(station.configDir(), station.protector());
    QVERIFY2(report.exitCode() == exitCode, qPrintable(report.describe()));
    // The failing rows must also leave the server without any mail, so a report of failure after a
    // delivery would be caught.
    QCOMPARE(server.mails().size(), exitCode == 0 ? 1 : 0);
}

void TestMailPush::onceExitCodesAndSummary()
{
#ifndef TARVIC_SENDMAIL
    // TARVIC_SENDMAIL is set by the build and holds the program to start; without it there is
    // nothing to run.
    QSKIP("SendMail is built only with the desktop programs");
#else
    Station station(m_stations.uniquePath(u"once"_s), SqlDialect::Kind::Sqlite);
    QVERIFY(station.store()->isOpen());
    // The checks inside leave only this lambda when they fail, so later runs still execute after a
    // failed one.
    auto run = [&](int expectedCode, const QString &lastLine) {
        QProcess sendMail;
        sendMail.start(QStringLiteral(TARVIC_SENDMAIL), {u"--once"_s, u"--dir"_s, station.configDir().programDir()});
        // The limit is 60 seconds. The result is also false if the program could not be started.
        QVERIFY(sendMail.waitForFinished(60000));
        // Trimming removes the final line break; otherwise the last element would be empty instead
        // of the summary line.
        const QStringList lines = QString::fromLocal8Bit(sendMail.readAllStandardOutput()).trimmed().split(u'\n');
        QVERIFY2(sendMail.exitCode() == expectedCode, qPrintable(lines.join(u'\n')));
        QCOMPARE(lines.last(), lastLine);
    };
    // Writes the delivered file directly because its empty host is the very case under test, with
    // keywords and receivers already in place.
    writeConfigXml(station.configDir().configFile(u"mailpush.xml"_s),
                u"<config><smtp host=\"\" port=\"25\" security=\"none\" user=\"\" password=\"\" from=\"\"/>"
                u"<push interval=\"5\" threshold=\"1\" subject=\"舆情预警\"/></config>"_s);
    writeKeywords(station, u"<keyword name=\"事故\" weight=\"1\"/>"_s);
    writeConfigXml(station.configDir().configFile(u"maillist.xml"_s),
                u"<config><user name=\"甲\" mail=\"jia@example.com\" enabled=\"1\" classes=\"\"/>"
                u"<user name=\"坏\" mail=\"bad@example.com\" enabled=\"1\" classes=\"\"/></config>"_s);
    run(2, u"mails: 0, rows: 0, recipients refused: 0"_s); // no host: the push is off

    MailServer::Options options;
    options.refuse = {u"bad@example.com"_s};
    MailServer server(options);
    writePushSettings(station, serverSettings(server));
    run(0, u"mails: 0, rows: 0, recipients refused: 0"_s); // the starting point
    run(0, u"mails: 0, rows: 0, recipients refused: 0"_s); // nothing pending
    insert(station, u"http://a.example/1"_s, u"矿山事故"_s, u"新闻{+}国内"_s);
    run(4, u"mails: 1, rows: 1, recipients refused: 1"_s);
    server.stop();
    insert(station, u"http://a.example/2"_s, u"车辆事故"_s, u"新闻{+}国内"_s);
    // Two rows are open by now, the new one and the first one still owed to the refused address,
    // but with the server stopped both figures stay 0.
    run(3, u"mails: 0, rows: 0, recipients refused: 0"_s);
#endif
}

// The record of a digest the server accepted fails (as when the program dies between the two):
// that digest goes again at the next push, and nothing else does.
void TestMailPush::unrecordedDigestIsTheOnlyRepeat()
{
    Station station(m_stations.uniquePath(u"unrecorded"_s), SqlDialect::Kind::Sqlite);
    QVERIFY(station.store()->isOpen());
    MailServer server;
    preparePush(station, server, u"<keyword name=\"事故\" weight=\"1\"/>"_s,
                u"<user name=\"甲\" mail=\"jia@example.com\" enabled=\"1\" classes=\"\"/>"
                u"<user name=\"乙\" mail=\"yi@example.com\" enabled=\"1\" classes=\"\"/>"_s);
    QVERIFY(runMailPush(station.configDir(), station.protector()).started);
    insert(station, u"http://a.example/1"_s, u"矿山事故"_s, u"新闻{+}国内"_s);

    // The trigger lets reads through and aborts inserts into mail_sent, so the failure strikes
    // after the server has accepted the mail. RAISE(ABORT) is SQLite syntax, which ties this test
    // to that engine.
    QVERIFY(station.raw().exec(u"CREATE TRIGGER refuse_record BEFORE INSERT ON mail_sent "
                               u"BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s));
    const PushReport cut = runMailPush(station.configDir(), station.protector());
    QCOMPARE(cut.outcome, PushReport::Outcome::DatabaseFailed);
    // The accepted mail is counted although its record failed, and the push stops there: the
    // second receiver is not tried, since that mail could not be recorded either.
    QCOMPARE(cut.mails, 1);
    QCOMPARE(server.mails().size(), 1);

    QVERIFY(station.raw().exec(u"DROP TRIGGER refuse_record"_s));
    server.clear();
    const PushReport again = runMailPush(station.configDir(), station.protector());
    // Two mails for one row: the repeat for the receiver whose record was lost and the first one
    // for the other.
    QCOMPARE(again.summaryLine(), u"mails: 2, rows: 1, recipients refused: 0"_s);
    QCOMPARE(byRecipient(server.mails()).size(), 2);
    server.clear();
    QCOMPARE(runMailPush(station.configDir(), station.protector()).mails, 0);
    QVERIFY(server.mails().isEmpty());
}

// On a server a row's id is taken at its insert and shown at its commit: a page whose transaction
// commits after a later one's has the lower id, below the newest row a push has already seen.
void TestMailPush::aRowCommittedLateIsStillMailed()
{
    // The case needs two transactions writing at the same time, so it runs only when a PostgreSQL
    // test server is configured.
    if (pgsqlTestServer().isEmpty())
        QSKIP(kPgsqlSkip);
    Station station(m_stations.uniquePath(u"late"_s), SqlDialect::Kind::Pgsql);
    QVERIFY(station.store()->isOpen());
    MailServer server;
    preparePush(station, server, u"<keyword name=\"食品安全\" weight=\"3\"/>"_s,
                u"<user name=\"乙\" mail=\"yi@example.com\" enabled=\"1\" classes=\"\"/>"_s);
    QVERIFY(runMailPush(station.configDir(), station.protector()).started);

    // A page still storing: its row has its id, and no other connection sees it yet.
    QSqlDatabase &slow = station.raw().db();
    QVERIFY(slow.transaction());
    QSqlQuery late(slow);
    QVERIFY2(late.exec(u"INSERT INTO contents (url, title, befrom, weight, thetime, taskname, outport, becollect, "
                       u"topclass, editor) VALUES ('http://a.example/late', '迟到的食品安全通报', 'a.example', 5, "
                       u"'2024-05-13 10:30:00', '页', 0, 0, '新闻{+}页', 'e')"_s),
             qPrintable(late.lastError().text()));
    // Inserted second but committed first, so this row has the higher id and is the one the next
    // push sees.
    insert(station, u"http://a.example/early"_s, u"先到的食品安全通报"_s, u"新闻{+}国内"_s);
    PushReport second = runMailPush(station.configDir(), station.protector());
    // The uncommitted row is invisible and not counted. The push must not conclude from the early
    // row's id that everything below it is done.
    QCOMPARE(second.summaryLine(), u"mails: 1, rows: 1, recipients refused: 0"_s);
    QVERIFY(slow.commit());

    server.clear();
    PushReport third = runMailPush(station.configDir(), station.protector());
    // Remembering just the highest id mailed would give 0 rows here. The late row must be found
    // and the early one not repeated.
    QCOMPARE(third.summaryLine(), u"mails: 1, rows: 1, recipients refused: 0"_s);
    QVERIFY(server.mails().value(0).text.contains(u"迟到的食品安全通报"_s));
    QVERIFY(!server.mails().value(0).text.contains(u"先到的"_s));
    server.clear();
    QCOMPARE(runMailPush(station.configDir(), station.protector()).summaryLine(),
             u"mails: 0, rows: 0, recipients refused: 0"_s);
}

// A push that finds another one running waits for it, and fails without mailing anything when it
// does not end: in a program of the same station (the lock file) and, on a database server, on
// another machine (the server's lock).
void TestMailPush::onePushAtATime_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("otherMachine");
    // Exclusion through the lock file is tried with each engine; the lock held on the server needs
    // a database server, hence the single pgsql row after the loop.
    for (const QString &engine : engines())
        QTest::addRow("%s: same station", qPrintable(engine)) << engine << false;
    QTest::newRow("pgsql: another machine") << u"pgsql"_s << true;
}

void TestMailPush::onePushAtATime()
{
    QFETCH(bool, otherMachine);
    TARVIC_STATION(station);
    MailServer server;
    preparePush(*station, server, u"<keyword name=\"食品安全\" weight=\"3\"/>"_s,
                u"<user name=\"乙\" mail=\"yi@example.com\" enabled=\"1\" classes=\"\"/>"_s);
    // The starting push has to run before either lock is taken, or it would itself be blocked.
    QVERIFY(runMailPush(station->configDir(), station->protector()).started);
    insert(*station, u"http://a.example/1"_s, u"食品安全通报"_s, u"新闻{+}国内"_s);

    QLockFile sameStation(station->configDir().configFile(u"mailpush.lock"));
    const auto dialect = SqlDialect::create(station->kind());
    // An optional lets the lock be created only in the branch that needs it and released by
    // reset() before the final push.
    std::optional<ServerLock> otherStation;
    if (otherMachine) {
        otherStation.emplace(station->raw().db(), *dialect, ServerLock::Purpose::MailPush);
        // A limit of 0 ms means taking the lock at once or failing; nobody else holds it yet, so
        // waiting would only hide a mistake in the setup.
        QVERIFY(otherStation->acquire(std::chrono::milliseconds(0)));
    } else {
        QVERIFY(sameStation.tryLock());
    }
    // The short limit of 300 ms keeps the test from waiting out the push's own default time.
    const PushReport blocked = runMailPush(station->configDir(), station->protector(), std::chrono::milliseconds(300));
    QCOMPARE(blocked.outcome, PushReport::Outcome::DatabaseFailed);
    // The outcome alone could stem from other database trouble, so the reason text is what ties
    // the failure to the running push.
    QVERIFY2(blocked.reason.contains(u"另一个邮件推送仍在进行"_s), qPrintable(blocked.reason));
    QVERIFY(server.mails().isEmpty());
    // Releases both kinds of lock without asking which was taken: QLockFile ignores unlock() when
    // it is not locked, and reset() does nothing on an empty optional.
    sameStation.unlock();
    otherStation.reset();

    // The blocked attempt must not have marked the row as sent, so it goes out now exactly as if
    // that attempt had not happened.
    QCOMPARE(runMailPush(station->configDir(), station->protector()).summaryLine(),
             u"mails: 1, rows: 1, recipients refused: 0"_s);
}

QTEST_MAIN(TestMailPush)
#include "tst_mailpush.moc"
