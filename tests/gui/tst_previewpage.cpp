/*
 * Shows a real preview page on screen, feeds it article rows and checks what its model holds, what
 * the table paints and what the fake browser and database were asked to do. Rows enter through
 * addPreviewRow() and land on top, so row numbers in the checks run from the newest row to the
 * oldest. Mouse events go to the table's viewport at points computed from the laid-out cells,
 * which is why a page is shown before it is clicked. Marking read reaches the database later,
 * through the event loop, so those checks poll instead of comparing at once.
 */
#include "gui/results/cviewlistdlg.h"
#include "guifixture.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

class TestPreviewPage : public QObject {
    Q_OBJECT

    FakeBrowser m_browser;
    // Shared by the test functions of this class, so what it records has to be cleared between
    // them.
    FakeDatabase m_database;
    // Declared after m_database because its initialiser uses it; members are destroyed in reverse
    // order, so the service goes before the database it was given.
    std::unique_ptr<ArticleService> m_articles = fakeArticleService(m_database);

    static std::unique_ptr<ArticleRow> row(const QString &n, const QString &url = {})
    {
        return std::make_unique<ArticleRow>(ArticleRow{0, url.isNull() ? u"http://x/"_s + n : url, u"标题"_s + n, false,
                                                       u"site"_s + n, {}, u"任务"_s + n, u"编辑"_s + n});
    }

    // The page on screen with rows 0, 1, 2 titled 标题c, 标题b, 标题a.
    std::unique_ptr<CViewListDlg> filledPage()
    {
        auto page = std::make_unique<CViewListDlg>(m_browser, *m_articles);
        page->resize(900, 400);
        // Cell rectangles and mouse events need a table that has been laid out on screen.
        page->show();
        // Each row pushes the earlier ones down: a starts at row 0 and ends at row 2.
        page->addPreviewRow(row(u"a"_s));
        page->addPreviewRow(row(u"b"_s));
        page->addPreviewRow(row(u"c"_s));
        return page;
    }

    // The point is in viewport coordinates, which is why the clicks are sent to list->viewport()
    // and not to the table itself.
    static QPoint cellCentre(QTableView *list, int row, int column)
    {
        return list->visualRect(list->model()->index(row, column)).center();
    }
    // What a person's double click delivers: a click, then the double click.
    static void doubleClick(QTableView *list, int row)
    {
        // Column 1 keeps the click away from the tick box, which is in column 0.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCentre(list, row, 1));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellCentre(list, row, 1));
    }

private slots:
    // Qt Test calls this before each test function; without it the exact comparisons of opened and
    // markedRead would see entries of earlier tests.
    void init()
    {
        m_browser.opened.clear();
        m_database.markedRead.clear();
        m_database.markReadCalls = 0;
    }

    void newRowsGoToTheTopWithTheirColumns()
    {
        auto page = filledPage();
        // A null row must be dropped without a trace: the count below stays at 3.
        page->addPreviewRow(nullptr);
        ResultListModel &model = page->model();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.text(0, ResultListModel::Title), u"标题c"_s);
        QCOMPARE(model.text(2, ResultListModel::Title), u"标题a"_s);
        QCOMPARE(model.text(0, ResultListModel::SourceOrTime), u"sitec"_s);
        QCOMPARE(model.text(0, ResultListModel::TaskName), u"任务c"_s);
        QCOMPARE(model.text(0, ResultListModel::Url), u"http://x/c"_s);
        QCOMPARE(model.text(0, ResultListModel::Editor), u"编辑c"_s);

        QTableView *list = page->list();
        QCOMPARE(list->objectName(), u"1075"_s);
        const QStringList captions{u"信息标题"_s, u"是否已读"_s, u"来源"_s, u"来源任务"_s, u"url"_s, u"责任编辑"_s};
        // The captions stand in column order, so the index in the list is also the column number,
        // 0 to 5.
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), captions[i]);
        QCOMPARE(list->columnWidth(0), 400);
        QCOMPARE(list->columnWidth(2), 150);
        QCOMPARE(list->columnWidth(ResultListModel::TaskName), 100); // not stretched to the edge
        // Hidden columns still hold their text, as the Url and Editor checks above show; the
        // commands on a row can read it from the model.
        QVERIFY(list->isColumnHidden(ResultListModel::Url));
        QVERIFY(list->isColumnHidden(ResultListModel::Editor));
        QCOMPARE(list->rowHeight(0), 30);
    }

    // Alerts are found when a row is loaded, by the keyword list of that moment, and drawn in the
    // colour of their weight with the keywords in the tooltip.
    void alertRowsAreDrawnByWeight()
    {
        auto page = std::make_unique<CViewListDlg>(m_browser, *m_articles);
        page->resize(900, 400);
        page->show();
        // The last keyword is written in full-width characters, yet has to match the plain
        // lower-case "g20" in a title below.
        KeywordMatcher keywords({{u"洪水"_s, 2}, {u"腐败"_s, 3}, {u"Ｇ２０"_s, 1}});
        // The lambda captures keywords by reference and returns its present value, so assigning a
        // new matcher later changes what the model gets for the next row.
        page->model().setAlertMatcher([&keywords] { return keywords; });
        const auto add = [&](const QString &title) {
            page->addPreviewRow(std::make_unique<ArticleRow>(ArticleRow{0, u"http://x/"_s + title, title, false,
                                                                        u"site"_s, {}, u"任务"_s, {}}));
        };
        add(u"今日天气"_s);
        add(u"洪水过后查出腐败"_s);
        add(u"g20 峰会召开"_s);

        keywords = KeywordMatcher({{u"天气"_s, 5}}); // the list changed: rows loaded later follow it
        add(u"天气预报"_s);

        ResultListModel &model = page->model();
        struct Expected {
            int weight;
            QStringList keywords;
        };
        // Listed from the top row down, newest first. The row with two keywords, weights 2 and 3,
        // takes the higher one, 3. The oldest title contains 天气 but was loaded before that keyword
        // existed, so it keeps weight 0.
        const QList<Expected> expected{{5, {u"天气"_s}}, {1, {u"Ｇ２０"_s}}, {3, {u"洪水"_s, u"腐败"_s}}, {0, {}}};
        QCOMPARE(model.rowCount(), expected.size());
        QVERIFY(ResultListModel::alertColour(1) != ResultListModel::alertColour(3));
        // Weights share colours in bands: 2 looks like 1, and 9 looks like 3.
        QCOMPARE(ResultListModel::alertColour(2), ResultListModel::alertColour(1));
        QCOMPARE(ResultListModel::alertColour(9), ResultListModel::alertColour(3));

        page->list()->viewport()->repaint();
        const QImage painted = page->list()->viewport()->grab().toImage();
        // On a scaled display the grabbed image has more pixels than the widget has coordinates:
        // at ratio 2, widget x 100 is image x 200.
        const qreal ratio = painted.devicePixelRatio();
        for (int row = 0; row < expected.size(); ++row) {
            const QModelIndex title = model.index(row, ResultListModel::Title);
            const QModelIndex task = model.index(row, ResultListModel::TaskName);
            QCOMPARE(title.data(ResultListModel::AlertWeightRole).toInt(), expected[row].weight);
            QCOMPARE(title.data(ResultListModel::AlertKeywordsRole).toStringList(), expected[row].keywords);
            const QString tip = title.data(Qt::ToolTipRole).toString();
            QVERIFY2(tip.startsWith(model.text(row, ResultListModel::Title)), qPrintable(tip));
            const QRect cell = page->list()->visualRect(task);
            // Three pixels from the right edge of the cell the short task name does not reach, so
            // the sample is background and not text.
            const QColor background = painted.pixelColor((QPointF(cell.right() - 3, cell.center().y()) * ratio).toPoint());
            if (expected[row].weight == 0) {
                QVERIFY(!title.data(Qt::BackgroundRole).isValid());
                QVERIFY(!tip.contains(u"预警"_s));
                QCOMPARE(background, page->list()->palette().color(QPalette::Base));
            } else {
                const QColor colour = ResultListModel::alertColour(expected[row].weight);
                QCOMPARE(title.data(Qt::BackgroundRole).value<QColor>(), colour);
                for (const QString &keyword : expected[row].keywords) {
                    QVERIFY2(tip.contains(keyword), qPrintable(tip));
                    // The keywords are in the tooltip of the other cells too, not just in that of
                    // the title.
                    QVERIFY(task.data(Qt::ToolTipRole).toString().contains(keyword));
                }
                QCOMPARE(background, colour);
            }
        }
    }

    void selectAllAndInvertWorkOnTheTicks()
    {
        auto page = filledPage();
        ResultListModel &model = page->model();
        // With row 1 alone ticked, inverting must give ticked, clear, ticked.
        model.setTicked(1, true);
        page->invertSelection();
        QCOMPARE(QList<bool>({model.isTicked(0), model.isTicked(1), model.isTicked(2)}), QList<bool>({true, false, true}));
        page->selectAll();
        QCOMPARE(QList<bool>({model.isTicked(0), model.isTicked(1), model.isTicked(2)}), QList<bool>({true, true, true}));
        page->invertSelection();
        QCOMPARE(QList<bool>({model.isTicked(0), model.isTicked(1), model.isTicked(2)}), QList<bool>({false, false, false}));
    }

    void onlyAClickInTheBoxTicks()
    {
        auto page = filledPage();
        QTableView *list = page->list();
        const QRect cell = list->visualRect(list->model()->index(1, 0));
        // The delegate itself says where it draws the box, so the test follows any change in its
        // layout.
        const QPoint box = ResultRowDelegate::checkBoxRect(cell, list).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
        QVERIFY(page->model().isTicked(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
        QVERIFY(!page->model().isTicked(1));

        // The first column is 400 wide, so its centre lies outside the box: the click moves the
        // highlight to row 2 and leaves the tick alone.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCentre(list, 2, 0));
        QVERIFY(!page->model().isTicked(2));
        QCOMPARE(page->firstHighlightedRow(), 2);
    }

    void doubleClickOpensTheArticleAndMarksItRead()
    {
        auto page = filledPage();
        // This row goes on top and shifts the others down by one, so b is now at row 2.
        page->addPreviewRow(row(u"blank"_s, u""_s));
        QTableView *list = page->list();

        doubleClick(list, 2);
        QCOMPARE(m_browser.opened, QStringList{u"http://x/b"_s});
        // The database is asked in the background; QTRY_COMPARE runs the event loop until the
        // value fits or the time is up.
        QTRY_COMPARE(m_database.markedRead, QStringList{u"http://x/b"_s});
        QCOMPARE(page->model().text(2, ResultListModel::ReadMark), u"√已读"_s);

        // A row without an address opens nothing and marks nothing.
        doubleClick(list, 0);
        QCOMPARE(m_browser.opened.size(), 1);
        // Gives a request sent by mistake time to arrive; without the wait the next check would
        // pass too early.
        QTest::qWait(50);
        QCOMPARE(m_database.markedRead.size(), 1);
        QCOMPARE(page->model().text(0, ResultListModel::ReadMark), QString());
    }

    void markAllReadSkipsRowsAlreadyRead()
    {
        auto page = filledPage();
        // Marks b in the model alone, so its address must be missing from the request, which lists
        // c and a from top to bottom.
        page->model().setRead(1);
        page->markAllRead();
        QTRY_COMPARE(m_database.markedRead, (QStringList{u"http://x/c"_s, u"http://x/a"_s}));
        QCOMPARE(m_database.markReadCalls, 1); // one request for the list
        for (int r = 0; r < 3; ++r)
            QCOMPARE(page->model().text(r, ResultListModel::ReadMark), u"√已读"_s);
    }

    void clearEmptiesTheList()
    {
        auto page = filledPage();
        // The tick is set before clearing to prove that it goes with its row: the new row also
        // stands at row 0 and must come up without one.
        page->model().setTicked(0, true);
        page->clearPreview();
        QCOMPARE(page->model().rowCount(), 0);
        page->addPreviewRow(row(u"d"_s));
        QVERIFY(!page->model().isTicked(0));
    }
};

// The class is declared in this source file, so its moc output has to be included here for
// Q_OBJECT to link.
QTEST_MAIN(TestPreviewPage)
#include "tst_previewpage.moc"
