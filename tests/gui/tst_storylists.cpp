// The result lists' stories on a real database of each engine: the 转载 column, the switch
// 合并转载 with a story opened onto its rows, and the story page.

#include "gui/results/csearchlistdlg.h"
#include "guifixture.h"
#include "tests/store/storefixture.h"
#include "gui/results/storypage.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::test;
using tarvic::testing::FakeBrowser;

namespace {

const QString kStory = u"国务院常务会议部署稳就业六项措施"_s;

// Three rows of one story on three sites, two of them in the 新闻 scope, and one other row there.
void storeRows(const tarvic::test::Station &station)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto add = [&](const QString &url, const QString &title, const QString &topclass, int hoursAgo,
                   const QString &site) {
        ContentRecord row = record(url, title, topclass, oledate::format(now.addSecs(-3600 * hoursAgo)));
        row.befrom = site;
        QCOMPARE(station.store()->insert(row), InsertResult::Stored);
    };
    add(u"http://www.gov.example/1"_s, kStory, u"新闻{+}国内"_s, 3, u"www.gov.example"_s);
    add(u"http://city.example/2"_s, u"某市举办稳就业专场招聘会"_s, u"新闻{+}地方"_s, 2, u"city.example"_s);
    add(u"http://news.sina.example/3"_s, kStory + u"_新浪新闻"_s, u"新闻{+}国内"_s, 1, u"news.sina.example"_s);
    add(u"http://repost.example/4"_s, u"【转载】"_s + kStory, u"转载站{+}首页"_s, 0, {});
}

QStringList column(const ResultListModel &model, ResultListModel::Column which)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.data(model.index(row, which), Qt::DisplayRole).toString());
    return texts;
}

} // namespace

class TestStoryLists : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { warnWhenPgsqlIsSkipped(); }
    void mergedListOpensOntoTheStory_data() { addEngines(); }
    void mergedListOpensOntoTheStory();
    void storyPageShowsTheSpread_data() { addEngines(); }
    void storyPageShowsTheSpread();

private:
    Stations m_stations;
};

void TestStoryLists::mergedListOpensOntoTheStory()
{
    TARVIC_STATION(station);
    storeRows(*station);
    FakeBrowser browser;
    ArticleService articles(ArticleService::storeBackend(station->configDir(), station->protector()));
    CSearchListDlg page(browser, articles);
    ResultListModel &model = page.model();
    bool answered = false;
    articles.list(ArticleQuery::scope(u"新闻"_s), &page, [&](const ArticleList &answer) {
        QVERIFY(answer.ok);
        page.showAnswer(answer.rows);
        answered = true;
    });
    QTRY_VERIFY(answered);

    // Every row with the rows of its story, the one outside the scope counted too.
    QCOMPARE(model.headerData(ResultListModel::Reprints, Qt::Horizontal, Qt::DisplayRole).toString(), u"转载"_s);
    QCOMPARE(int(testing::urlsOf(page).size()), 3);
    QCOMPARE(column(model, ResultListModel::Title),
             (QStringList{kStory, u"某市举办稳就业专场招聘会"_s, kStory + u"_新浪新闻"_s}));
    QCOMPARE(column(model, ResultListModel::Reprints), (QStringList{u"3"_s, u"1"_s, u"3"_s}));
    QCOMPARE(model.row(2).story, model.row(0).id);
    QVERIFY(!page.list()->isColumnHidden(ResultListModel::Reprints));
    model.setTicked(2, true);

    // Merged: one row per story, its earliest listed row.
    QVERIFY(page.mergeSwitch());
    QCOMPARE(page.mergeSwitch()->text(), u"合并转载"_s);
    page.mergeSwitch()->click();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(column(model, ResultListModel::Title), (QStringList{kStory, u"某市举办稳就业专场招聘会"_s}));
    QCOMPARE(column(model, ResultListModel::Reprints), (QStringList{u"3 ▸"_s, u"1"_s}));
    QVERIFY(model.canExpand(0));
    QVERIFY(!model.canExpand(1));

    // Opened onto every row of the story in the table, the first stored first.
    page.toggleStory(0);
    QTRY_COMPARE(model.rowCount(), 4);
    QCOMPARE(column(model, ResultListModel::Url),
             (QStringList{u"http://www.gov.example/1"_s, u"http://news.sina.example/3"_s, u"http://repost.example/4"_s,
                          u"http://city.example/2"_s}));
    QVERIFY(model.storyPlace(1) == ResultListModel::StoryPlace::Member);
    QCOMPARE(model.data(model.index(2, ResultListModel::Title), Qt::DisplayRole).toString(),
             QString(u"　↳ 【转载】"_s + kStory));
    QCOMPARE(model.data(model.index(0, ResultListModel::Reprints), Qt::DisplayRole).toString(), u"3 ▾"_s);
    // A read mark on an opened row stays when the list is shown unmerged.
    model.setRead(1);
    page.toggleStory(0);
    QCOMPARE(model.rowCount(), 2);

    page.mergeSwitch()->click();
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.isTicked(2));
    QVERIFY(!model.isTicked(0));
    QVERIFY(model.row(2).read);
    QVERIFY(!model.row(0).read);
}

void TestStoryLists::storyPageShowsTheSpread()
{
    TARVIC_STATION(station);
    storeRows(*station);
    FakeBrowser browser;
    ArticleService articles(ArticleService::storeBackend(station->configDir(), station->protector()));
    CSearchListDlg page(browser, articles);
    bool answered = false;
    articles.list(ArticleQuery::title(u"稳就业"_s), &page, [&](const ArticleList &answer) {
        page.showAnswer(answer.rows);
        answered = true;
    });
    QTRY_VERIFY(answered);
    int reprint = -1;
    for (int row = 0; row < page.model().rowCount(); ++row) {
        if (page.model().row(row).url == u"http://repost.example/4"_s)
            reprint = row;
    }
    QVERIFY(reprint >= 0);

    page.showStoryOf(reprint);
    StoryPage *story = page.storyPage();
    QVERIFY(story);
    QSignalSpy shown(story, &StoryPage::storyShown);
    QVERIFY(shown.wait(5000));
    const StoryRowsModel &rows = story->model();
    QCOMPARE(rows.rowCount(), 3);
    QStringList sites, pages;
    for (int row = 0; row < rows.rowCount(); ++row) {
        sites << rows.text(row, StoryRowsModel::Site);
        pages << rows.text(row, StoryRowsModel::Page);
    }
    // By time; a row stored without its site is named by its address's host.
    QCOMPARE(sites, (QStringList{u"www.gov.example"_s, u"news.sina.example"_s, u"repost.example"_s}));
    QCOMPARE(pages, (QStringList{u"国内"_s, u"国内"_s, u"首页"_s}));
    QVERIFY(rows.text(0, StoryRowsModel::Time) < rows.text(2, StoryRowsModel::Time));
    QVERIFY2(story->summary().contains(u"共 3 条，3 个网站；首发 "_s), qPrintable(story->summary()));

    // A row of a story of its own: a page of one row.
    const int alone = [&] {
        for (int row = 0; row < page.model().rowCount(); ++row) {
            if (page.model().row(row).url == u"http://city.example/2"_s)
                return row;
        }
        return -1;
    }();
    QVERIFY(alone >= 0);
    page.showStoryOf(alone);
    QVERIFY(shown.wait(5000));
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.text(0, StoryRowsModel::Url), u"http://city.example/2"_s);
}

QTEST_MAIN(TestStoryLists)
#include "tst_storylists.moc"
