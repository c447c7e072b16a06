#include "autoupdate/updatecheck.h"

#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic::update;

namespace {

// Answers like apt-cache would, and remembers what it was asked.
class StandInPackageManager : public PackageManager {
public:
    QString answer;
    bool fails = false;
    QStringList asked;

    bool query(const QString &program, const QStringList &args, QString *output, QString *error) override
    {
        // Recorded before the failure branch, because check expects the same single query in the
        // row where the package manager fails.
        asked.append(program + u' ' + args.join(u' '));
        if (fails) {
            *error = u"E: the cache is locked"_s;
            return false;
        }
        *output = answer;
        return true;
    }
};

QString policy(const QString &installed, const QString &candidate)
{
    // The candidate is used twice, once in its own line and once in the version table. Passing
    // both values to one arg call fills the places in a single pass, so text from the first value
    // is never taken for a placeholder.
    return u"tarvic-station:\n  Installed: %1\n  Candidate: %2\n  Version table:\n     %2 500\n"_s
               u"        500 http://deb.example/debian bookworm/main amd64 Packages\n"_s
        .arg(installed, candidate);
}

const QString kPackaged = u"/usr/lib/tarvic-station/AutoSoftUpdate/AutoUpdate"_s;

} // namespace

// The state column and its QFETCH carry the value through Qt's meta-type system.
Q_DECLARE_METATYPE(State)

class TestUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");

        QTest::newRow("equal") << u"1.2.0"_s << u"1.2.0"_s << 0;
        // Runs of digits are compared as numbers: 10 is more than 9, while as text "10" would come
        // before "9".
        QTest::newRow("numeric, not textual") << u"1.10.0"_s << u"1.9.0"_s << 1;
        QTest::newRow("leading zeros") << u"1.02"_s << u"1.2"_s << 0;
        QTest::newRow("longer is newer") << u"1.2.1"_s << u"1.2"_s << 1;
        // A tilde sorts before everything, even the end of the string, so 1.3~rc1 is older than
        // 1.3.
        QTest::newRow("tilde before release") << u"1.3~rc1"_s << u"1.3"_s << -1;
        QTest::newRow("tilde before tilde") << u"1.3~~"_s << u"1.3~rc1"_s << -1;
        QTest::newRow("letters after the end") << u"1.3a"_s << u"1.3"_s << 1;
        QTest::newRow("letters before symbols") << u"1.3a"_s << u"1.3+"_s << -1;
        // The number before the colon is compared first and counts as 0 when absent, so 1 against
        // 0 decides and 0.9 against 2.0 is not reached.
        QTest::newRow("epoch wins") << u"1:0.9"_s << u"2.0"_s << 1;
        QTest::newRow("revision") << u"1.2-10"_s << u"1.2-9"_s << 1;
        // The revision starts at the last hyphen: 1.2-3-1 is upstream 1.2-3 with revision 1, while
        // 1.2-3 is upstream 1.2 with revision 3. The longer upstream part wins.
        QTest::newRow("hyphen in upstream") << u"1.2-3-1"_s << u"1.2-3"_s << 1;
    }
    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        // The full name is needed because the slot of the same name hides the function. Only the
        // sign of the result matters, and swapping the arguments must turn it round.
        const int forward = tarvic::update::compareVersions(a, b);
        const int backward = tarvic::update::compareVersions(b, a);
        QCOMPARE((forward > 0) - (forward < 0), sign);
        QCOMPARE((backward > 0) - (backward < 0), -sign);
    }

    void check_data()
    {
        QTest::addColumn<QString>("programPath");
        QTest::addColumn<QString>("answer"); // "FAIL": the package manager cannot be asked
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("message");

        QTest::newRow("newer candidate") << kPackaged << policy(u"1.0.0"_s, u"1.1.0"_s) << State::UpdateAvailable
                                         << u"有新版本 1.1.0 可以安装（已安装 1.0.0）"_s;
        QTest::newRow("same version") << kPackaged << policy(u"1.1.0"_s, u"1.1.0"_s) << State::UpToDate
                                      << u"已是软件源中的最新版本 1.1.0"_s;
        QTest::newRow("older candidate (a local build installed)")
            << kPackaged << policy(u"1.2.0"_s, u"1.1.0"_s) << State::UpToDate << u"1.2.0"_s;
        QTest::newRow("pre-release candidate is older")
            << kPackaged << policy(u"1.2.0"_s, u"1.2.0~rc1"_s) << State::UpToDate << u"1.2.0"_s;
        QTest::newRow("no candidate") << kPackaged << policy(u"1.0.0"_s, u"(none)"_s) << State::UpToDate
                                      << u"1.0.0"_s;
        QTest::newRow("not installed") << kPackaged << policy(u"(none)"_s, u"1.1.0"_s) << State::NotInstalled
                                       << u"没有安装"_s;
        // Empty output means the package is not known, and this is reported as not installed and
        // not as an error.
        QTest::newRow("unknown package") << kPackaged << QString() << State::NotInstalled << u"没有安装"_s;
        QTest::newRow("package manager fails") << kPackaged << u"FAIL"_s << State::Unknown
                                               << u"E: the cache is locked"_s;
        QTest::newRow("build tree") << u"/home/op/tarvic/build/bin/AutoSoftUpdate/AutoUpdate"_s
                                    << policy(u"1.0.0"_s, u"9.0.0"_s) << State::DevelopmentBuild
                                    << u"开发版本"_s;
        // The path begins with the text of the packaged folder but goes on with "-old", so the
        // match has to end at a folder boundary. The candidate 9.0.0 would show up as an update if
        // this went wrong.
        QTest::newRow("a look-alike folder") << u"/usr/lib/tarvic-station-old/AutoUpdate"_s
                                             << policy(u"1.0.0"_s, u"9.0.0"_s) << State::DevelopmentBuild
                                             << u"git pull"_s;
    }
    void check()
    {
        QFETCH(QString, programPath);
        QFETCH(QString, answer);
        QFETCH(State, state);
        QFETCH(QString, message);

        StandInPackageManager packages;
        packages.answer = answer;
        // The word FAIL is only a mark in the table: when fails is set, query returns its error
        // and never hands out the answer.
        packages.fails = answer == u"FAIL";
        const Decision decision = tarvic::update::check(u"1.0.0"_s, programPath, u"/src"_s, packages);
        QCOMPARE(decision.state, state);
        QVERIFY2(decision.message.contains(message), qPrintable(decision.message));
        // The package manager is asked only about the packaged program.
        if (state == State::DevelopmentBuild)
            QVERIFY(packages.asked.isEmpty());
        else
            QCOMPARE(packages.asked, QStringList{u"apt-cache policy tarvic-station"_s});
    }

    // The program built here is a development build: it says so and asks no package manager.
    void programInBuildTree()
    {
#ifndef AUTOUPDATE_PROGRAM
        QSKIP("the update program is not built");
#else
        QProcess process;
        process.start(QStringLiteral(AUTOUPDATE_PROGRAM), {u"--check"_s});
        // This is false both when the program cannot be started and when it is still running after
        // 30 seconds, so neither case gets as far as the exit code.
        QVERIFY(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(out.startsWith(u"version: "_s) && out.contains(u"开发版本"_s), qPrintable(out));

        process.start(QStringLiteral(AUTOUPDATE_PROGRAM), {u"--later"_s});
        QVERIFY(process.waitForFinished(30000));
        // The exit code tells the two calls apart: 0 for --check, even in a development build, and
        // 1 for --later.
        QCOMPARE(process.exitCode(), 1);
#endif
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
