/*
 * Feeds UpdateWindow canned package-manager text and checks what the window then displays. Each
 * data row picks a program path and a candidate version. The test builds the window around a
 * StandInPackageManager, calls startCheck(), waits for the checked signal and only then reads the
 * child widgets by object name, since the texts depend on the finished check. No real package tool
 * is queried, but the expected button state does depend on whether pkexec is installed on the
 * machine.
 */
#include "autoupdate/updatewindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic::update;

namespace {

class StandInPackageManager : public PackageManager {
public:
    explicit StandInPackageManager(QString answer) : m_answer(std::move(answer)) {}
    // Ignores the program and its arguments and reports success every time, so no row covers a
    // failing query; the last parameter is left untouched.
    bool query(const QString &, const QStringList &, QString *output, QString *) override
    {
        *output = m_answer;
        return true;
    }

private:
    QString m_answer;
};

} // namespace

class TestUpdateWindow : public QObject {
    Q_OBJECT

private slots:
    // The window shows the version and the answer, offers the upgrade only when a newer version
    // is available and an authorisation prompt exists, and otherwise shows the command.
    void showsWhatIsAvailable_data()
    {
        QTest::addColumn<QString>("programPath");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("commandShown");

        const QString packaged = u"/usr/lib/tarvic-station/AutoSoftUpdate/AutoUpdate"_s;
        QTest::newRow("newer") << packaged << u"1.1.0"_s << true << u"有新版本 1.1.0"_s << true;
        QTest::newRow("same") << packaged << u"1.0.0"_s << false << u"已是软件源中的最新版本"_s << true;
        // Same candidate as the "newer" row, so only the program path can explain why nothing is
        // offered and the command stays hidden.
        QTest::newRow("build tree") << u"/src/build/bin/AutoSoftUpdate/AutoUpdate"_s << u"1.1.0"_s << false
                                    << u"开发版本"_s << false;
    }
    void showsWhatIsAvailable()
    {
        QFETCH(QString, programPath);
        QFETCH(QString, candidate);
        QFETCH(bool, offered);
        QFETCH(QString, status);
        QFETCH(bool, commandShown);

        auto packages = std::make_shared<StandInPackageManager>(
            u"tarvic-station:\n  Installed: 1.0.0\n  Candidate: %1\n"_s.arg(candidate));
        UpdateWindow window(u"1.0.0"_s, programPath, u"/src"_s, packages);
        // Needed for the isVisible() check below: a child of a hidden window is never visible.
        window.show();
        QVERIFY(window.findChild<QLabel *>(u"version"_s)->text().contains(u"1.0.0"_s));
        QSignalSpy checked(&window, &UpdateWindow::checked);
        window.startCheck();
        // wait() counts only signals emitted after it is entered, so checked has to arrive through
        // the event loop and not from inside startCheck().
        QVERIFY(checked.wait(10000));
        QVERIFY(!window.isChecking());

        const QString shown = window.findChild<QLabel *>(u"status"_s)->text();
        QVERIFY2(shown.contains(status), qPrintable(shown));
        // Without pkexec the "newer" row expects a disabled button and a status that mentions
        // pkexec.
        const bool prompt = !QStandardPaths::findExecutable(u"pkexec"_s).isEmpty();
        QCOMPARE(window.findChild<QPushButton *>(u"upgrade"_s)->isEnabled(), offered && prompt);
        if (offered && !prompt)
            QVERIFY2(shown.contains(u"pkexec"_s), qPrintable(shown));
        const auto *command = window.findChild<QLineEdit *>(u"command"_s);
        QCOMPARE(command->isVisible(), commandShown);
        if (commandShown)
            QCOMPARE(command->text(), manualUpgradeCommand());
        // TARVIC_SCREENSHOT_DIR=folder keeps what the operator sees.
        QCoreApplication::processEvents(); // the layout follows the new texts
        if (const QString folder = qEnvironmentVariable("TARVIC_SCREENSHOT_DIR"); !folder.isEmpty())
            window.grab().save(folder + u"/update-"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s);
    }
};

QTEST_MAIN(TestUpdateWindow)
#include "tst_updatewindow.moc"
