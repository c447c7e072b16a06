/*
 * Drives CAddPageDialog against a small site served by the test and checks what page() reports
 * after accept(). dialogFor() fills in the name and address and emits editingFinished, which sets
 * off the dialog's look at the address. The answer comes later through the event loop, so the
 * tests that use the site wait on the offer box, the feed mark or the site's request count before
 * they assert. The site is filled once in initTestCase() and its request counts carry on from test
 * to test. The last test needs no site: it modifies a page that is already marked.
 */
#include "gui/tree/caddpagedialog.h"
#include "guifixture.h"
#include "tests/collection/localsite.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

SiteAnswer answer(const QByteArray &contentType, const QByteArray &body)
{
    SiteAnswer served;
    served.contentType = contentType;
    served.body = body;
    return served;
}

} // namespace

// The add-page dialog looks beside the window at the address typed in: an HTML page that
// announces feeds has them offered, and the page taken as a feed is marked.
class TestAddPageFeeds : public QObject {
    Q_OBJECT

private:
    LocalSite m_site;
    FakePrompts m_prompts;

    std::unique_ptr<CAddPageDialog> dialogFor(const QString &address)
    {
        auto dialog = std::make_unique<CAddPageDialog>(CAddPageDialog::Mode::Add, TaskNode{}, ChildEntries{}, nullptr,
                                                       QStringList{}, m_prompts);
        dialog->nameEdit()->setText(u"新页"_s);
        dialog->addressEdit()->setText(address);
        // setText() does not emit editingFinished; the signal stands for the operator leaving the
        // box, and without it the dialog would not look at the address.
        emit dialog->addressEdit()->editingFinished();
        return dialog;
    }

private slots:
    void initTestCase()
    {
        // The page lies in a folder, so the relative feed resolves against it.
        m_site.set(u"/portal/index.htm"_s,
                   answer("text/html; charset=utf-8",
                          u"<html><head><title>门户</title>"
                          "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"要闻\" href=\"rss/news.xml\">"
                          "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"公告\" href=\"/atom.xml\">"
                          "</head><body>首页</body></html>"_s.toUtf8()));
        // A page with no link elements, so it has nothing to offer.
        m_site.set(u"/plain.htm"_s, answer("text/html", "<html><head><title>x</title></head><body></body></html>"));
        m_site.set(u"/atom.xml"_s, answer("application/atom+xml", "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>"));
    }

    void offeredFeedsAreTakenOrDeclined_data()
    {
        // The choice is the row of the offer box: 0 keeps the page, 1 and 2 are the feeds in the
        // order the page announces them.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("feed");
        QTest::newRow("the page is kept") << 0 << u"/portal/index.htm"_s << QString();
        QTest::newRow("the first feed") << 1 << u"/portal/rss/news.xml"_s << u"1"_s;
        QTest::newRow("the second feed") << 2 << u"/atom.xml"_s << u"1"_s;
    }
    void offeredFeedsAreTakenOrDeclined()
    {
        QFETCH(int, choice);
        QFETCH(QString, address);
        QFETCH(QString, feed);
        const QString page = m_site.url(u"/portal/index.htm"_s);
        auto dialog = dialogFor(page);
        QComboBox *offer = dialog->feedChoice();
        // The dialog is never shown, so isVisible() would stay false; isHidden() tells whether the
        // box itself has been taken out of hiding.
        QTRY_VERIFY_WITH_TIMEOUT(!offer->isHidden(), 20000);
        QCOMPARE(offer->count(), 3);
        QCOMPARE(offer->itemText(0), u"保留网页"_s);
        QCOMPARE(offer->itemData(1).toString(), m_site.url(u"/portal/rss/news.xml"_s));
        // Taking one feed and then changing one's mind leaves only the last choice.
        offer->setCurrentIndex(2 - choice);
        // setCurrentIndex() does not emit activated, which Qt keeps for the operator's own choice,
        // so it is sent by hand. For choice 0 row 2 is taken first, for choice 2 row 0; for choice
        // 1 it is row 1 both times.
        emit offer->activated(2 - choice);
        offer->setCurrentIndex(choice);
        emit offer->activated(choice);
        QCOMPARE(dialog->addressEdit()->text(), m_site.url(address));
        dialog->accept();
        QCOMPARE(dialog->page().value, dialog->addressEdit()->text());
        QCOMPARE(dialog->page().feed, feed);
    }

    void anAddressThatIsAFeedIsMarkedWithoutAnOffer()
    {
        auto dialog = dialogFor(m_site.url(u"/atom.xml"_s));
        // The comma expression accepts again at each poll and then reads the mark, because the
        // answer that sets it may not have come at the first try.
        QTRY_COMPARE_WITH_TIMEOUT((dialog->accept(), dialog->page().feed), u"1"_s, 20000);
        QVERIFY(dialog->feedChoice()->isHidden());
    }

    void aPageWithoutFeedsOrAnEditedAddressIsLeftAsTyped()
    {
        auto dialog = dialogFor(m_site.url(u"/plain.htm"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_site.requests(u"/plain.htm"_s), 1, 20000);
        // The operator types another address before the portal's answer comes: nothing is offered.
        const int portalRequests = m_site.requests(u"/portal/index.htm"_s);
        dialog->addressEdit()->setText(m_site.url(u"/portal/index.htm"_s));
        emit dialog->addressEdit()->editingFinished();
        dialog->addressEdit()->setText(u"http://127.0.0.1:1/typed-meanwhile.htm"_s);
        // Earlier rows have already asked for the portal, so one request more than before is
        // expected, not a fixed count.
        QTRY_COMPARE_WITH_TIMEOUT(m_site.requests(u"/portal/index.htm"_s), portalRequests + 1, 20000);
        // The count shows only that the site was asked; this gives the answer time to reach the
        // dialog, so that a wrong offer would show.
        QTest::qWait(500);
        QVERIFY(dialog->feedChoice()->isHidden());
        dialog->accept();
        QCOMPARE(dialog->page().value, u"http://127.0.0.1:1/typed-meanwhile.htm"_s);
        QCOMPARE(dialog->page().feed, QString());
    }

    // Modifying a feed page keeps its mark while its address stays, and drops it with the address.
    void modifyingKeepsTheMarkOnlyForTheSameAddress()
    {
        TaskNode page;
        page.name = u"部委"_s;
        page.data = u"yes"_s;
        page.value = u"http://127.0.0.1:1/rss.xml"_s;
        page.feed = u"1"_s;
        CAddPageDialog kept(CAddPageDialog::Mode::Modify, page, ChildEntries{}, nullptr, QStringList{}, m_prompts);
        kept.accept();
        QCOMPARE(kept.page().feed, u"1"_s);
        CAddPageDialog moved(CAddPageDialog::Mode::Modify, page, ChildEntries{}, nullptr, QStringList{}, m_prompts);
        // No editingFinished follows, so the mark has to go because the address differs at
        // accept(), not because of a new look at it.
        moved.addressEdit()->setText(u"http://127.0.0.1:1/index.htm"_s);
        moved.accept();
        QCOMPARE(moved.page().value, u"http://127.0.0.1:1/index.htm"_s);
        QCOMPARE(moved.page().feed, QString());
    }
};

QTEST_MAIN(TestAddPageFeeds)
#include "tst_addpagefeeds.moc"
