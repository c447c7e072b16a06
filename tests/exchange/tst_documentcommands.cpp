/*
 * Checks the two command texts handed to the document programs, the file they are written to, the
 * template catalogue and the append settings. Commands are built to bytes, compared with literal
 * text, then parsed back; the XML parts are written with the config fixture, read through the
 * class under test and compared. Qt Test runs the private slots in declaration order on one
 * object, so they share one temporary folder and files left by an earlier slot are still there for
 * later ones. Each test therefore writes or removes its own input first, or uses a name of its
 * own.
 */
#include "core/exchange/appendsettings.h"
#include "tests/config/configfixture.h"
#include "core/exchange/documentcommands.h"
#include "core/config/gbk.h"
#include "core/exchange/templatecatalogue.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

class TestDocumentCommands : public QObject {
    Q_OBJECT

private slots:
    void exportCommandIsTheMarkersRunTogether();
    void appendCommandPutsFlagsBeforeTheirMarkers();
    void commandsReadBack();
    // Qt Test pairs this slot with the one of the same name without _data and runs that one once
    // for each row added here.
    void malformedCommandsAreRefused_data();
    void malformedCommandsAreRefused();
    void writeReplacesTheWholeFileAndReportsAMissingFolder();

    void catalogueListsInFileOrderAndLastNameWins();
    void catalogueAddRefusesTakenAndUnsafeNames();
    void unsafeNames_data();
    void unsafeNames();
    void catalogueRemovesEveryEntryOfAName();
    void missingCatalogueReadsEmptyAndTakesNothing();

    void appendSettingsReadWithTheirDefaults_data();
    void appendSettingsReadWithTheirDefaults();
    void appendSettingsRoundTrip();

private:
    QTemporaryDir m_dir;
    QString catalogueFile() const { return m_dir.filePath(u"moban.xml"_s); }
};

void TestDocumentCommands::exportCommandIsTheMarkersRunTogether()
{
    ExportCommand command;
    command.urls = u"http://a.cn/1.htm"_s;
    command.templatePath = u"/st/template/简报.dot"_s;
    command.pictures = true;
    command.summary = false;
    command.fileNumber = u"240513103000"_s;
    command.savePath = u"/st/documents"_s;
    // The literal is ASCII apart from the template name, which is encoded separately because a
    // source literal would hold it in the source file's own encoding.
    const QByteArray expected = "{url}http://a.cn/1.htm{template}/st/template/" + gbk::encode(u"简报")
        + ".dot{pic}true{summary}false{fileno}240513103000{filepath}/st/documents{end}";
    QCOMPARE(exportCommandBytes(command), expected);
    // Chinese text travels in the Chinese code page, two bytes a character.
    QCOMPARE(gbk::encode(u"简报"), QByteArray("\xBC\xF2\xB1\xA8"));

    // No template found: the template marker is directly followed by the next one.
    command.templatePath.clear();
    command.pictures = false;
    command.summary = true;
    QVERIFY(exportCommandBytes(command).contains("{template}{pic}false{summary}true{fileno}"));
}

// Each flag's text follows its marker, as in {pic}true. Unlike the export form there is no
// {fileno} or {filepath}: {end} comes straight after the summary flag.
void TestDocumentCommands::appendCommandPutsFlagsBeforeTheirMarkers()
{
    AppendCommand command{u"http://a.cn/1.htm[.]http://b.cn/2.htm"_s, u"/d/s.docx"_s, true, true};
    QCOMPARE(appendCommandBytes(command),
             QByteArray("{url}http://a.cn/1.htm[.]http://b.cn/2.htm{template}/d/s.docx{pic}true{summary}true{end}"));
    // With both flags true, swapped flags would give the same bytes. The two mixed cases tell them
    // apart.
    command.pictures = false;
    command.summary = true;
    QVERIFY(appendCommandBytes(command).endsWith("{pic}false{summary}true{end}"));
    command.pictures = true;
    command.summary = false;
    QVERIFY(appendCommandBytes(command).endsWith("{pic}true{summary}false{end}"));
}

void TestDocumentCommands::commandsReadBack()
{
    // The address holds {1}, braces that form no marker, and the [.] between two addresses; both
    // have to survive parsing. The empty template path and the Chinese text check that empty
    // fields and encoded characters come back equal.
    const ExportCommand exported{u"http://a.cn/新闻?x={1}[.]http://b.cn/2"_s, u""_s, true, false,
                                 u"240513103000"_s, u"/文档"_s};
    QCOMPARE(parseExportCommand(exportCommandBytes(exported)), exported);
    const AppendCommand appended{u"http://a.cn/1"_s, u"/d/源.docx"_s, false, true};
    QCOMPARE(parseAppendCommand(appendCommandBytes(appended)), appended);
}

void TestDocumentCommands::malformedCommandsAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Chooses the parser: true for the append form, false for the export form.
    QTest::addColumn<bool>("append");
    QTest::newRow("empty") << QByteArray() << false;
    // Complete up to the save path f; only the closing {end} is absent.
    QTest::newRow("no end") << QByteArray("{url}a{template}{pic}true{summary}true{fileno}1{filepath}f") << false;
    QTest::newRow("text before url") << QByteArray("x{url}a{template}{pic}true{summary}true{end}") << true;
    QTest::newRow("flag neither") << QByteArray("{url}a{template}{pic}yes{summary}true{end}") << true;
    QTest::newRow("markers swapped") << QByteArray("{url}a{pic}true{template}{summary}true{end}") << true;
    // The bytes have the append form, so the export parser meets {end} where it needs {fileno} and
    // must refuse.
    QTest::newRow("append read as export") << QByteArray("{url}a{template}{pic}true{summary}true{end}") << false;
    QTest::newRow("text after end") << QByteArray("{url}a{template}{pic}true{summary}true{end}x") << true;
}

void TestDocumentCommands::malformedCommandsAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, append);
    if (append)
        QVERIFY(!parseAppendCommand(bytes));
    else
        QVERIFY(!parseExportCommand(bytes));
}

void TestDocumentCommands::writeReplacesTheWholeFileAndReportsAMissingFolder()
{
    // The temp folder has to exist beforehand, since writing a command does not create folders, as
    // the second half of this test shows.
    QDir(m_dir.path()).mkpath(u"st/temp"_s);
    const QString programDir = m_dir.filePath(u"st"_s);
    const QString path = documentCommandFilePath(programDir, DocumentProgram::Process);
    QCOMPARE(path, programDir + u"/temp/jiagong.dat");
    // The old content is longer than the new, 200 bytes against 6. A write that did not truncate
    // would leave 194 x characters behind the command.
    writeBytes(path, QByteArray(200, 'x'));
    QString error;
    QVERIFY(writeCommandFile(path, "{url}a", &error));
    QCOMPARE(readBytes(path), QByteArray("{url}a"));

    const QString nowhere = documentCommandFilePath(m_dir.filePath(u"none"_s), DocumentProgram::Append);
    QVERIFY(!writeCommandFile(nowhere, "{url}a", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(nowhere));
}

void TestDocumentCommands::catalogueListsInFileOrderAndLastNameWins()
{
    writeConfigXml(catalogueFile(), u"<config><template name=\"日报\" path=\"/a/日报.dot\"/>"
                                    u"<other name=\"x\"/><template name=\"T\" path=\"/p1\"/>"
                                    u"<template name=\"T\" path=\"/p2\"/></config>"_s);
    const TemplateCatalogue catalogue(catalogueFile(), u"/st"_s);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    QCOMPARE(catalogue.entries(), (QList<TemplateEntry>{{u"日报"_s, u"/a/日报.dot"_s},
                                                        {u"T"_s, u"/p1"_s}, {u"T"_s, u"/p2"_s}}));
    QCOMPARE(catalogue.pathOf(u"T"_s), u"/p2"_s);
    // Names are matched by case: t does not find T, and an unknown name gives an empty path.
    QCOMPARE(catalogue.pathOf(u"t"_s), QString());
    // This path is built from the program directory and the name, not read from the entry, whose
    // stored path is /a/日报.dot.
    QCOMPARE(catalogue.templatePathFor(u"日报"_s), u"/st/template/日报.dot"_s);
}

void TestDocumentCommands::catalogueAddRefusesTakenAndUnsafeNames()
{
    writeConfigXml(catalogueFile(), u"<config><template name=\"A\" path=\"/x/A.dot\"/></config>"_s);
    // Here the directory ends in a slash, in the listing test it does not. The path expected
    // below, /st/template/简报.dot, must not get a double slash from it.
    const TemplateCatalogue catalogue(catalogueFile(), u"/st/"_s);
    QCOMPARE(catalogue.add(u"简报"_s), TemplateCatalogue::AddResult::Added);
    QCOMPARE(catalogue.add(u"A"_s), TemplateCatalogue::AddResult::NameTaken);
    QCOMPARE(catalogue.add(u"../A"_s), TemplateCatalogue::AddResult::NameRefused);
    // The new entry goes to the end, and the two refused names leave no trace.
    QCOMPARE(catalogue.entries(), (QList<TemplateEntry>{{u"A"_s, u"/x/A.dot"_s},
                                                        {u"简报"_s, u"/st/template/简报.dot"_s}}));
    // Written back as a station file: declared GB2312, the name in that code page.
    const QByteArray bytes = readBytes(catalogueFile());
    QVERIFY(bytes.contains("GB2312"));
    QVERIFY(bytes.contains(gbk::encode(u"name=\"简报\"")));
}

// A name becomes a file name in the template folder, so separators, wildcards and control
// characters are refused. A single dot inside is fine, as in v1.2, but a leading dot or two dots
// in a row are not, even in the middle of a name.
void TestDocumentCommands::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("chinese") << u"每日简报 2024"_s << true;
    QTest::newRow("inner dot") << u"v1.2"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("slash") << u"a/b"_s << false;
    QTest::newRow("backslash") << u"a\\b"_s << false;
    QTest::newRow("parent") << u".."_s << false;
    QTest::newRow("dots inside") << u"a..b"_s << false;
    QTest::newRow("leading dot") << u".hidden"_s << false;
    QTest::newRow("colon") << u"c:x"_s << false;
    QTest::newRow("star") << u"a*"_s << false;
    QTest::newRow("newline") << u"a\nb"_s << false;
}

void TestDocumentCommands::unsafeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(TemplateCatalogue::isSafeName(name), safe);
}

void TestDocumentCommands::catalogueRemovesEveryEntryOfAName()
{
    writeConfigXml(catalogueFile(), u"<config><template name=\"T\" path=\"/1\"/><template name=\"U\" path=\"/2\"/>"
                                    u"<template name=\"T\" path=\"/3\"/><template name=\"T \" path=\"/4\"/></config>"_s);
    const QString templateFile = m_dir.filePath(u"kept.dot"_s);
    writeBytes(templateFile, "x");
    const TemplateCatalogue catalogue(catalogueFile(), m_dir.path());
    QVERIFY(catalogue.removeAll(u"T"_s));
    // Both T entries are gone, the first and the third. The name with a trailing space stays, so
    // names are compared exactly, without trimming.
    QCOMPARE(catalogue.entries(), (QList<TemplateEntry>{{u"U"_s, u"/2"_s}, {u"T "_s, u"/4"_s}}));
    QVERIFY(QFile::exists(templateFile));
}

void TestDocumentCommands::missingCatalogueReadsEmptyAndTakesNothing()
{
    const TemplateCatalogue catalogue(m_dir.filePath(u"missing.xml"_s), u"/st"_s);
    QVERIFY(catalogue.entries().isEmpty());
    // Adding needs an existing catalogue file; it neither creates one nor reports success.
    QCOMPARE(catalogue.add(u"A"_s), TemplateCatalogue::AddResult::NotSaved);
    QVERIFY(!QFile::exists(m_dir.filePath(u"missing.xml"_s)));
}

// An empty body stands for no file at all. Only the exact text false switches the summary off:
// FALSE, a missing attribute and a missing file all read as true, and a missing path reads as
// empty.
void TestDocumentCommands::appendSettingsReadWithTheirDefaults_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("summary");
    QTest::newRow("stored") << u"<config><lujing values=\"/d/报告.docx\" zhaiyao=\"false\"/></config>"_s
                            << u"/d/报告.docx"_s << false;
    QTest::newRow("true") << u"<config><lujing values=\"\" zhaiyao=\"true\"/></config>"_s << QString() << true;
    QTest::newRow("not exactly false") << u"<config><lujing zhaiyao=\"FALSE\"/></config>"_s << QString() << true;
    QTest::newRow("no attribute") << u"<config><lujing/></config>"_s << QString() << true;
    QTest::newRow("no file") << QString() << QString() << true;
}

void TestDocumentCommands::appendSettingsReadWithTheirDefaults()
{
    QFETCH(QString, body);
    QFETCH(QString, source);
    QFETCH(bool, summary);
    const QString file = m_dir.filePath(u"zhuijia.xml"_s);
    // The rows share one file name, so the previous row's file must go; otherwise the row without
    // a file would read old settings.
    QFile::remove(file);
    if (!body.isEmpty())
        writeConfigXml(file, body);
    const AppendSettings settings = readAppendSettings(file);
    QCOMPARE(settings.sourceDocument, source);
    QCOMPARE(settings.summary, summary);
}

void TestDocumentCommands::appendSettingsRoundTrip()
{
    // A name other than zhuijia.xml, which the preceding test leaves behind; the first write below
    // has to find no file.
    const QString file = m_dir.filePath(u"zhuijia2.xml"_s);
    QVERIFY(!writeAppendSettings(file, {u"/x"_s, false}));
    QVERIFY(!QFile::exists(file));
    writeConfigXml(file, u"<config><lujing values=\"\" zhaiyao=\"true\"/></config>"_s);
    QVERIFY(writeAppendSettings(file, {u"/文档/a.docx"_s, false}));
    const AppendSettings back = readAppendSettings(file);
    QCOMPARE(back.sourceDocument, u"/文档/a.docx"_s);
    QCOMPARE(back.summary, false);

    // Saving changes an existing lujing element. Without one the write is refused, just as it is
    // without a file.
    writeConfigXml(file, u"<config><other/></config>"_s);
    QVERIFY(!writeAppendSettings(file, {u"/x"_s, true}));
}

// Runs with a core application only, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDocumentCommands)
#include "tst_documentcommands.moc"
