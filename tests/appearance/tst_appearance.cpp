/*
 * Checks the station's look from the value stored in skin.xml to the style sheet and palette of
 * the running application. Skins are attached through the library, the chooser, the dialog's
 * pictures or the main window, and the result is compared with the delivered sheets. Style sheet
 * and palette belong to the one QApplication and so are shared by the tests: init() builds a fresh
 * station folder before each, and cleanup() attaches the default skin after it. The colour
 * arithmetic behind the sliders is tested by itself, and the last tests cover the menus and the
 * about box.
 */
#include "gui/appearance/aboutbox.h"
#include "gui/appearance/adjustskin.h"
#include "gui/appearance/appearancecommands.h"
#include "gui/mainwindow/cvorndlg.h"
#include "tests/gui/guifixture.h"
#include "gui/appearance/skinchooser.h"
#include "gui/appearance/skinlibrary.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

namespace {

// Reads the skin from the source tree, not from the test's station folder. A missing file ends the
// whole run through qFatal, since QVERIFY returns without a value and cannot stand in a function
// that returns a string.
QString deliveredSheet(const QString &name)
{
    QFile file(QStringLiteral(TARVIC_SOURCE_DIR) + u"/dist/skin/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the delivered skin is missing");
    return QString::fromUtf8(file.readAll());
}

QString skinXml(const QString &server)
{
    return u"<config><skin server=\""_s + server + u"\"/></config>"_s;
}

// Asks the application's palette, not a widget's, because that is where the tests look for the
// sliders' shift.
QColor windowColour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Window);
}

} // namespace

// The station folder and the prompts are renewed for each test, while the other fakes, the library
// and the reference palette last for the whole run.
class TestAppearance : public QObject {
    Q_OBJECT

    std::unique_ptr<StationDir> m_station;
    // Replaced by init(), so the messages and dialogs a test counts are its own.
    FakePrompts m_prompts;
    FakeProcesses m_processes;
    FakeBrowser m_browser;
    FakeDatabase m_database;
    std::unique_ptr<SkinLibrary> m_library;
    // The palette before any skin or shift, against which the tests tell a shifted window colour
    // from an unshifted one.
    QPalette m_platformPalette;

    // Puts both delivered skins where a stored value such as \skin\china.she points. programDir()
    // is joined without a separator here, so it has to end with a slash.
    void installSkins()
    {
        QDir(m_station->programDir()).mkpath(u"skin"_s);
        for (const QString &name : {u"dogmax.she"_s, u"china.she"_s}) {
            QFile out(m_station->programDir() + u"skin/"_s + name);
            if (!out.open(QIODevice::WriteOnly))
                qFatal("cannot install the skin");
            out.write(deliveredSheet(name).toUtf8());
        }
    }

private slots:
    // The palette has to be taken before the library exists and before a test shifts a colour, or
    // it could not serve as the reference.
    void initTestCase()
    {
        m_platformPalette = QApplication::palette();
        m_library = std::make_unique<SkinLibrary>(*qApp);
    }
    void init()
    {
        m_station = std::make_unique<StationDir>();
        m_station->writeDefaults();
        // The marker in place of a path stands for the default skin, so a test starts with no skin
        // file chosen unless it writes its own value.
        m_station->writeConfig(u"skin.xml"_s, skinXml(u"SkinH_Attach();"_s));
        installSkins();
        m_prompts = FakePrompts();
    }
    // Runs after a failed test too, so a skin left attached does not reach the next one.
    void cleanup() { m_library->attachDefault(); }

    void deliveredSkinsStyleEveryPartOfTheStation_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("蓝色经典") << u"dogmax.she"_s;
        QTest::newRow("热情奔放") << u"china.she"_s;
    }
    void deliveredSkinsStyleEveryPartOfTheStation()
    {
        QFETCH(QString, file);
        const QString sheet = deliveredSheet(file);
        // The part is passed as the message, so a failure names the widget class the sheet lacks.
        for (const char *part : {"QDialog", "QMenuBar", "QMenu", "QGroupBox", "QPushButton", "QToolButton", "QLineEdit",
                                 "QComboBox", "QTreeView", "QHeaderView", "QTabBar", "QProgressBar", "QScrollBar",
                                 "QSlider", "QTextBrowser", "QToolTip"})
            QVERIFY2(sheet.contains(QLatin1String(part)), part);
        // A sheet Qt cannot parse is dropped whole, with a warning.
        QTest::failOnWarning(QRegularExpression(u"parse"_s, QRegularExpression::CaseInsensitiveOption));
        qApp->setStyleSheet(sheet);
        // Qt parses the application's sheet when it styles widgets, so a window with some of the
        // styled parts has to be shown for a parse warning to appear.
        QDialog window;
        auto *tree = new QTreeWidget(&window);
        new QTreeWidgetItem(tree, {u"所有监控页面"_s});
        new QPushButton(u"开始周期运行"_s, &window);
        new QComboBox(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(qApp->styleSheet(), sheet);
    }

    void savedSkinIsAppliedAtStartUp()
    {
        m_station->writeConfig(u"skin.xml"_s, skinXml(u"\\skin\\dogmax.she"_s));
        CvornDlg window(m_station->services(m_prompts, m_processes, m_browser, m_database));
        QSignalSpy checked(&window, &CvornDlg::databaseChecked);
        window.initDialog();
        // Compared before the event loop turns, so the skin has to be in place when initDialog()
        // returns.
        QCOMPARE(qApp->styleSheet(), deliveredSheet(u"dogmax.she"_s));
        // wait() needs a signal that comes after this point, and it lets the database check end
        // before the window is shut down.
        QVERIFY(checked.wait(5000));
        window.shutdown();
        // The window attached the skin through a library of its own, which cleanup() does not
        // know, so that one is set back here.
        window.appearance()->library().attachDefault();
    }

    void savedValueChoosesTheSkin_data()
    {
        QTest::addColumn<QString>("server"); // "-": no skin.xml at all
        // The sheet expected afterwards: a file name, an empty text for no style sheet, or "keep"
        // for the skin that was showing before.
        QTest::addColumn<QString>("sheet");
        QTest::newRow("marker") << u"SkinH_Attach();"_s << QString();
        QTest::newRow("china") << u"\\skin\\china.she"_s << u"china.she"_s;
        QTest::newRow("forward slashes") << u"/skin/dogmax.she"_s << u"dogmax.she"_s;
        QTest::newRow("empty names no file") << QString() << u"keep"_s;
        QTest::newRow("missing skin file") << u"\\skin\\gone.she"_s << u"keep"_s;
        QTest::newRow("no skin.xml") << u"-"_s << u"keep"_s;
    }
    void savedValueChoosesTheSkin()
    {
        QFETCH(QString, server);
        QFETCH(QString, sheet);
        // init() has written a skin.xml, so the row without one has to remove it.
        if (server == u"-")
            QFile::remove(m_station->configFile(u"skin.xml"_s));
        else
            m_station->writeConfig(u"skin.xml"_s, skinXml(server));
        // A skin shows already: a value that names no file leaves it.
        m_library->attachFile(m_station->programDir() + u"skin/dogmax.she"_s);
        SkinChooser chooser(ConfigDir(m_station->programDir()), *m_library, m_prompts);
        chooser.applySavedSkin();
        // "keep" stands for dogmax.she, which was attached above before the saved value was
        // applied.
        const QString expected = sheet == u"keep" ? deliveredSheet(u"dogmax.she"_s)
                                 : sheet.isEmpty() ? QString()
                                                   : deliveredSheet(sheet);
        QCOMPARE(qApp->styleSheet(), expected);
        // Even a value that names a missing file is passed over without a message to the user.
        QVERIFY(m_prompts.messages.isEmpty());
    }

    // picture is the object name of the button to click, server the value skin.xml must then hold,
    // and sheet the delivered file that must show, empty for none.
    void choosingAPictureAttachesAndStoresTheSkin_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("left") << u"1081"_s << u"SkinH_Attach();"_s << QString();
        QTest::newRow("middle") << u"1082"_s << u"\\skin\\dogmax.she"_s << u"dogmax.she"_s;
        QTest::newRow("right") << u"1083"_s << u"\\skin\\china.she"_s << u"china.she"_s;
    }
    void choosingAPictureAttachesAndStoresTheSkin()
    {
        QFETCH(QString, picture);
        QFETCH(QString, server);
        QFETCH(QString, sheet);
        // china.she is stored and showing at the start. The right picture therefore chooses the
        // current skin again, and it must still store it, report it and undo the shift.
        m_station->writeConfig(u"skin.xml"_s, skinXml(u"\\skin\\china.she"_s));
        m_library->attachFile(m_station->programDir() + u"skin/china.she"_s);
        SkinChooser chooser(ConfigDir(m_station->programDir()), *m_library, m_prompts);
        Adjustskin dialog(chooser, *m_library, {});
        QCOMPARE(dialog.windowTitle(), u"外观调节"_s);
        dialog.show();
        // The colours are shifted first, so that the return to 0 after the click has something to
        // undo.
        dialog.hueSlider()->setValue(40);
        // The shift may arrive after setValue() has returned, so the check turns the event loop
        // until the colour differs.
        QTRY_VERIFY(windowColour() != m_platformPalette.color(QPalette::Active, QPalette::Window));
        QTest::mouseClick(dialog.findChild<QToolButton *>(picture), Qt::LeftButton);
        // A chosen skin comes unshifted.
        QCOMPARE(dialog.hueSlider()->value(), 0);
        // Unlike the shift, the reset is compared at once: it has to be done when the click
        // returns.
        QCOMPARE(windowColour(), m_platformPalette.color(QPalette::Active, QPalette::Window));

        QCOMPARE(qApp->styleSheet(), sheet.isEmpty() ? QString() : deliveredSheet(sheet));
        QCOMPARE(m_prompts.messages, QStringList{u"保存配置文件成功，请重试！"_s});
        QVERIFY(m_station->readConfig(u"skin.xml"_s).contains(u"server=\""_s + server + u'"'));
        // The next start shows it.
        m_library->attachDefault();
        // The default skin was attached in between, so the sheet expected here can come only from
        // the stored value.
        chooser.applySavedSkin();
        QCOMPARE(qApp->styleSheet(), sheet.isEmpty() ? QString() : deliveredSheet(sheet));
    }

    void aChoiceThatCannotBeStoredSaysSo()
    {
        // Without a skin element there is no place to store the choice, which makes saving fail
        // while the file itself stays readable.
        m_station->writeConfig(u"skin.xml"_s, u"<config><other/></config>"_s);
        SkinChooser chooser(ConfigDir(m_station->programDir()), *m_library, m_prompts);
        chooser.choose(Skin::Passion, nullptr);
        QCOMPARE(qApp->styleSheet(), deliveredSheet(u"china.she"_s)); // attached all the same
        QCOMPARE(m_prompts.messages, QStringList{u"保存配置文件失败，请重试！"_s});
        QVERIFY(!m_station->readConfig(u"skin.xml"_s).contains(u"server"_s));
    }

    void slidersShiftTheColoursWithoutStoringThem()
    {
        m_library->attachFile(m_station->programDir() + u"skin/dogmax.she"_s);
        const QString skinBefore = m_station->readConfig(u"skin.xml"_s);
        SkinChooser chooser(ConfigDir(m_station->programDir()), *m_library, m_prompts);
        {
            // The dialog lives in a block of its own, so the checks after it also cover what
            // closing it might store.
            Adjustskin dialog(chooser, *m_library, {});
            dialog.show();
            QCOMPARE(dialog.findChild<QSlider *>(u"1077"_s), dialog.hueSlider());
            // Each slider runs from 0 to 100 and starts at 0, which means no shift; that is why
            // the window colour is still the platform's below.
            for (QSlider *slider : {dialog.hueSlider(), dialog.saturationSlider(), dialog.brightnessSlider()}) {
                QCOMPARE(slider->minimum(), 0);
                QCOMPARE(slider->maximum(), 100);
                QCOMPARE(slider->value(), 0);
            }
            QCOMPARE(windowColour(), m_platformPalette.color(QPalette::Active, QPalette::Window));

            dialog.brightnessSlider()->setValue(60);
            QTRY_VERIFY(windowColour() != m_platformPalette.color(QPalette::Active, QPalette::Window));
            // Kept so that the next check sees the effect of hue and saturation and not that of
            // brightness again.
            const QColor brighter = windowColour();
            // Equal is allowed because a window colour already at the full value of 255 cannot get
            // brighter.
            QVERIFY(brighter.value() >= m_platformPalette.color(QPalette::Active, QPalette::Window).value());
            dialog.hueSlider()->setValue(50);
            dialog.saturationSlider()->setValue(80);
            QTRY_VERIFY(windowColour() != brighter);
            // The sheet's colours move too.
            QVERIFY(qApp->styleSheet() != deliveredSheet(u"dogmax.she"_s));
            QVERIFY(!qApp->styleSheet().contains(u"#3d7cc9"_s));
        }
        // Moving the sliders and closing the dialog leave skin.xml as it was, and no message is
        // shown.
        QCOMPARE(m_station->readConfig(u"skin.xml"_s), skinBefore);
        QVERIFY(m_prompts.messages.isEmpty());

        // A new dialog starts at 0 and shows the skin unshifted.
        Adjustskin again(chooser, *m_library, {});
        again.show();
        QCOMPARE(windowColour(), m_platformPalette.color(QPalette::Active, QPalette::Window));
        QCOMPARE(qApp->styleSheet(), deliveredSheet(u"dogmax.she"_s));
    }

    // The three numbers are slider positions from 0 to 100. Hue turns the colour round the circle,
    // while saturation and brightness raise it towards a limit.
    void colourShift_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("saturation");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("nothing") << QColor(u"#3d7cc9"_s) << 0 << 0 << 0 << QColor(u"#3d7cc9"_s);
        // 100 would be a full turn of 360 degrees, so 50 adds 180 and hue 10 becomes 190.
        QTest::newRow("half turn") << QColor::fromHsv(10, 200, 200) << 50 << 0 << 0 << QColor::fromHsv(190, 200, 200);
        QTest::newRow("full saturation") << QColor::fromHsv(10, 100, 200) << 0 << 100 << 0 << QColor::fromHsv(10, 255, 200);
        // The slider's end covers half the way to 255: 55 + (255 - 55) / 2 = 155.
        QTest::newRow("brightness half way up") << QColor::fromHsv(10, 100, 55) << 0 << 0 << 100 << QColor::fromHsv(10, 100, 155);
        QTest::newRow("grey stays grey without saturation") << QColor(128, 128, 128) << 40 << 0 << 0 << QColor(128, 128, 128);
        // A grey has no hue to turn, so it takes the slider's own, 180 for 50. Its saturation ends
        // at 96, where the coloured row above reaches 255.
        QTest::newRow("grey takes the hue") << QColor(128, 128, 128) << 50 << 100 << 0 << QColor::fromHsv(180, 96, 128);
        QTest::newRow("alpha kept") << QColor(10, 20, 30, 77) << 10 << 10 << 10 << QColor(10, 20, 30, 77);
    }
    void colourShift()
    {
        QFETCH(QColor, colour);
        QFETCH(int, hue);
        QFETCH(int, saturation);
        QFETCH(int, brightness);
        QFETCH(QColor, expected);
        const QColor shifted = SkinLibrary::shiftColor(colour, hue, saturation, brightness);
        // This row checks the alpha alone, as its expected colour is just the unshifted one. The
        // others compare rgb(), because QColor's own comparison tells an HSV colour from an RGB
        // one even when they look the same.
        if (QTest::currentDataTag() == QByteArray("alpha kept"))
            QCOMPARE(shifted.alpha(), 77);
        else
            QCOMPARE(shifted.rgb(), expected.rgb());
    }

    void sheetShiftTouchesColoursOnly()
    {
        // The object name also has hexadecimal digits after its #, but ten of them, where the two
        // colours have six. One colour is in lower-case style and one in capitals, so both
        // spellings are covered.
        const QString sheet = u"QWidget#a1b2c3d4e5 { color: #102030; border: 1px solid #ABCDEF; }"_s;
        // 25 is a quarter turn: it moves the hue of #102030 from 210 to 300, so the old text must
        // be gone.
        const QString shifted = SkinLibrary::shiftSheet(sheet, 25, 0, 0);
        QVERIFY(shifted.startsWith(u"QWidget#a1b2c3d4e5 { color: #"_s)); // an object name, not a colour
        QCOMPARE(shifted.size(), sheet.size());
        QVERIFY(!shifted.contains(u"#102030"_s));
        // Without a shift the colours stay, but their digits may be written in the other case,
        // hence the comparison in lower case.
        QCOMPARE(SkinLibrary::shiftSheet(sheet, 0, 0, 0).toLower(), sheet.toLower());
    }

    // Actions are found by their object names, which are numbers, so renumbering a menu entry
    // breaks this test even if its text stays.
    void menusOpenTheSkinDialogAndTheAboutBox()
    {
        CvornDlg window(m_station->services(m_prompts, m_processes, m_browser, m_database));
        QAction *skin = window.findChild<QAction *>(u"32849"_s);
        QVERIFY(skin);
        QCOMPARE(skin->text(), u"皮肤设置(&S)"_s);
        skin->trigger();
        skin->trigger();
        // A further modeless dialog each time.
        QTRY_COMPARE(window.findChildren<Adjustskin *>().size(), 2);
        QVERIFY(!window.findChildren<Adjustskin *>().first()->isModal());

        // FakePrompts hands the box to this function, which looks it over and answers in the
        // user's place.
        m_prompts.onDialog = [](QDialog &box) {
            // QCOMPARE and QVERIFY return without a value when they fail, which does not fit a
            // function returning int. The inner function takes that return, and the outer one
            // still gives its answer.
            [&] {
                QCOMPARE(box.windowTitle(), u"About关于"_s);
                auto *quit = box.findChild<QPushButton *>(u"1003"_s);
                QVERIFY(quit);
                QCOMPARE(quit->text(), u"退出(&E)"_s);
            }();
            return int(QDialog::Accepted);
        };
        window.findChild<QAction *>(u"32826"_s)->trigger();
        QCOMPARE(m_prompts.dialogs, QStringList{u"about_dlg"_s});

        // The window's own context menu offers it as well.
        QWidget *client = window.client();
        QCOMPARE(client->contextMenuPolicy(), Qt::CustomContextMenu);
        // Emitted by hand in place of a right click. The signal has to return with the menu still
        // open, as the next lines look for it among the client's children.
        emit client->customContextMenuRequested(QPoint(5, 5));
        QMenu *menu = client->findChild<QMenu *>();
        QVERIFY(menu);
        QAction *about = menu->findChild<QAction *>(u"16"_s);
        QVERIFY(about);
        about->trigger();
        // One entry from the menu bar and one from the context menu. The function set above is
        // still in place, so the second box is checked as well.
        QCOMPARE(m_prompts.dialogs.size(), 2);
        menu->close();
        window.shutdown();
    }

    void aboutBoxClosesOnItsKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("escape") << int(Qt::Key_Escape);
    }
    // The box is shown and exposed before the key is sent, so its being hidden afterwards is the
    // key's doing.
    void aboutBoxClosesOnItsKeys()
    {
        QFETCH(int, key);
        AboutBox box(u"测试站"_s);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, Qt::Key(key));
        QVERIFY(!box.isVisible());
    }
};

// Widgets, palettes and style sheets need a full QApplication, which this main creates before the
// test object.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
