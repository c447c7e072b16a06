/*
 * Checks that DesktopBrowserOpener passes only http and https addresses to the desktop, and that
 * it opens a local file by its path. Handlers registered with QDesktopServices catch the schemes
 * used here, so no real program starts and the recorded list shows what would have been opened.
 * init() empties that list before each row.
 */
#include "gui/results/browseropener.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

// Stands in for the desktop's handlers: records what would have been opened.
class UrlRecorder : public QObject {
    Q_OBJECT

public slots:
    // setUrlHandler() is given this method by name, so it must stay a slot that takes one QUrl.
    void openUrl(const QUrl &url) { opened.append(url.toString()); }

public:
    QStringList opened;
};

class TestBrowserOpener : public QObject {
    Q_OBJECT

private:
    UrlRecorder m_recorder;

private slots:
    void initTestCase()
    {
        for (const QString &scheme : {u"http"_s, u"https"_s, u"file"_s, u"smb"_s, u"ssh"_s, u"ftp"_s})
            QDesktopServices::setUrlHandler(scheme, &m_recorder, "openUrl");
    }
    // The handlers hold for the whole process and point to m_recorder, so they are removed while
    // it still exists.
    void cleanupTestCase()
    {
        for (const QString &scheme : {u"http"_s, u"https"_s, u"file"_s, u"smb"_s, u"ssh"_s, u"ftp"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    void init() { m_recorder.opened.clear(); }

    void onlyWebAddressesReachTheDesktop_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << u"http://news.example.cn/a/1.htm"_s << true;
        QTest::newRow("https") << u"https://news.example.cn/a/1.htm"_s << true;
        // Addresses that earlier collections may have stored.
        QTest::newRow("file with http in the fragment") << u"file:///etc/passwd#http://x"_s << false;
        QTest::newRow("smb with http in the query") << u"smb://server/share?http://x"_s << false;
        QTest::newRow("ssh") << u"ssh://root@server"_s << false;
        QTest::newRow("ftp") << u"ftp://server/x.htm"_s << false;
        QTest::newRow("local path") << u"/etc/passwd"_s << false;
    }
    void onlyWebAddressesReachTheDesktop()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        DesktopBrowserOpener opener;
        QCOMPARE(opener.open(address), opened);
        // A refused address must leave the recorder empty as well as return false; an opened one
        // must arrive unchanged.
        QCOMPARE(m_recorder.opened, opened ? QStringList{address} : QStringList());
    }

    // The path reaches the desktop under the file scheme, which open() refuses.
    void theHelpFileIsOpenedByPath()
    {
        DesktopBrowserOpener opener;
        QVERIFY(opener.openLocalFile(u"/opt/station/help.html"_s));
        QCOMPARE(m_recorder.opened, QStringList{u"file:///opt/station/help.html"_s});
    }
};

QTEST_MAIN(TestBrowserOpener)
#include "tst_browseropener.moc"
