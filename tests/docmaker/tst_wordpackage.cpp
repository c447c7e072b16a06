/*
 * Feeds picture bytes, article text and small zip packages to the document maker and checks what
 * comes back. In the package tests a WordPackage is loaded or started blank, filled through its
 * add calls and saved; readDocument then opens the saved file, so the checks see what reached the
 * disk and not what the object holds in memory. The files lie in one temporary folder that the
 * tests share, so each test keeps to file names of its own.
 */
#include "docmaker/articlesummary.h"
#include "docxfixture.h"
#include "docmaker/pictureinfo.h"
#include "docmaker/wordpackage.h"
#include "docmaker/zipparts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <libxml/parser.h>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic::docmaker;
using namespace tarvic::testing;


class TestWordPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // libxml2 wants its global state set up once before use, so this runs ahead of the first test.
    void initTestCase() { xmlInitParser(); }

    // The picture rows share the size 300 x 20: 300 is 0x012C and needs two bytes, so a reader
    // that takes the wrong byte order or drops the high byte fails.
    void pictureKindAndSizeComeFromTheBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("png") << makePng(300, 20) << u"png"_s << 300 << 20;
        // GIF stores its size low byte first: 2C 01 is 44 + 256 = 300. The length 13 is given
        // because the bytes contain zeros, at which a plain string literal would be cut.
        QTest::newRow("gif") << QByteArray("GIF89a\x2c\x01\x14\x00\x00\x00\x00", 13) << u"gif"_s << 300 << 20;
        // An application segment before the frame header, as cameras write.
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x00\x14\x01\x2c\x03"
                                            "\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 29)
                              << u"jpeg"_s << 300 << 20;
        // The 2 bytes of "BM" and 16 zeros put the width at offset 18. The height EC FF FF FF is
        // -20 as a signed number, the mark of rows stored from the top, and must come back as 20.
        QByteArray bmp("BM", 2);
        bmp += QByteArray(16, '\0');
        bmp += QByteArray("\x2c\x01\x00\x00\xec\xff\xff\xff", 8); // 300 wide, 20 high top-down
        QTest::newRow("bmp") << bmp << u"bmp"_s << 300 << 20;
        // An error page sent in place of a picture has no known signature: the extension stays
        // empty and the size 0.
        QTest::newRow("html") << QByteArray("<html>not found</html>") << QString() << 0 << 0;
        // Twelve bytes hold the 8-byte PNG signature and the length of the first chunk, but not
        // yet the width and height. A right signature alone must not make the picture valid.
        QTest::newRow("cut png") << makePng(3, 3).left(12) << QString() << 0 << 0;
    }

    void pictureKindAndSizeComeFromTheBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QFETCH(int, width);
        QFETCH(int, height);
        const PictureInfo info = readPictureInfo(bytes);
        QCOMPARE(info.extension, extension);
        QCOMPARE(info.width, width);
        QCOMPARE(info.height, height);
        QCOMPARE(info.isValid(), !extension.isEmpty());
    }

    void summaryTakesTheArticlesOwnSentencesInOrder()
    {
        const QStringList paragraphs{
            u"今天上午，全市防汛工作会议召开。会议部署了防汛工作。天气晴。"_s,
            u"防汛工作要压实责任，防汛物资要提前到位，防汛队伍要随时待命。"_s,
            u"与会人员参观了展览。下午，各县区继续研究防汛工作的具体安排和防汛值班制度。"_s,
        };
        const QString summary = summariseArticle(paragraphs);
        const QStringList chosen = splitSentences(summary);
        QCOMPARE(chosen.size(), 3);
        QStringList all;
        for (const QString &paragraph : paragraphs)
            all += splitSentences(paragraph);
        // indexOf gives -1 for a sentence that is not in the article and the same index for a
        // repeated one. Starting at -1 and asking for a larger index therefore catches invented,
        // repeated and reordered sentences in one check.
        qsizetype last = -1;
        for (const QString &sentence : chosen) {
            const qsizetype at = all.indexOf(sentence);
            QVERIFY2(at > last, qPrintable(summary));
            last = at;
        }
        QVERIFY2(!summary.contains(u"天气晴"_s) && !summary.contains(u"参观了展览"_s), qPrintable(summary));
        // A short article is its own summary.
        QCOMPARE(summariseArticle({u"只有一句。"_s, u"两句！"_s}), u"只有一句。两句！"_s);
        // The full stop inside the quotation ends the sentence, and the closing quotation mark
        // stays with it instead of opening the next one.
        QCOMPARE(splitSentences(u"他说：“好。”然后走了。"_s), (QStringList{u"他说：“好。”"_s, u"然后走了。"_s}));
    }

    void aTemplateKeepsItsPartsAndStylesAndBecomesADocument()
    {
        // The file is named .dot but holds a zip package, and load accepts it.
        QVERIFY(writeZipParts(path(u"t.dot"_s), letterTemplate(), nullptr));
        WordPackage document;
        QString error;
        QVERIFY2(document.load(path(u"t.dot"_s), &error), qPrintable(error));
        // The characters < & > have to be escaped in the XML and must read back unchanged.
        document.addHeading(u"标题一 <&>"_s);
        document.addNote(u"来源：a.cn"_s);
        document.addSummary(u"摘要句。"_s);
        // XML 1.0 cannot hold the control character U+0001; the text read back below has a space
        // in its place.
        document.addParagraph(u"正文\x01第一段"_s);
        document.addPicture(makePng(2000, 1000), readPictureInfo(makePng(2000, 1000)));
        document.addPicture(makePng(100, 50), readPictureInfo(makePng(100, 50)));
        QVERIFY2(document.save(path(u"made.docx"_s), &error), qPrintable(error));

        const ReadDocument made = readDocument(path(u"made.docx"_s));
        QVERIFY(made.ok);
        // The template's own paragraph stays first and the additions follow in call order. The
        // summary gains its label.
        QCOMPARE(made.paragraphs.mid(0, 5), (QStringList{u"模板文字"_s, u"标题一 <&>"_s, u"来源：a.cn"_s,
                                                        u"摘要：摘要句。"_s, u"正文 第一段"_s}));
        // The heading takes the style id "1" here, while the blank document of the next test gives
        // "Heading1".
        QCOMPARE(made.paragraphStyles.mid(0, 2), (QStringList{u"TplStyle"_s, u"1"_s}));
        // Pictures fit between the 1-inch margins of a letter page; small ones keep their size.
        QCOMPARE(made.pictureWidths, (QList<qint64>{(12240 - 2 * 1440) * 635, 100 * 9525}));
        const QByteArray types = made.parts.value(u"[Content_Types].xml"_s);
        // A template and a document differ in the content type of the main part, so saving has to
        // replace the one with the other.
        QVERIFY(types.contains("wordprocessingml.document.main+xml"));
        QVERIFY(!types.contains("template.main+xml"));
        // A package must declare a content type for its parts; without this entry the added
        // pictures would have none.
        QVERIFY(types.contains("Extension=\"png\""));
        QVERIFY(made.parts.value(u"word/styles.xml"_s).contains("TplStyle"));
        QCOMPARE(made.parts.value(u"word/header1.xml"_s), letterTemplate().value(u"word/header1.xml"_s));
        QCOMPARE(made.parts.value(u"word/media/tarvic1.png"_s), makePng(2000, 1000));
        const QByteArray rels = made.parts.value(u"word/_rels/document.xml.rels"_s);
        // The target is relative to the word folder, where the document part lies.
        QVERIFY(rels.contains("Id=\"rId3\"") && rels.contains("Target=\"media/tarvic2.png\""));
        // The section properties stay the body's last element.
        const QByteArray body = made.parts.value(u"word/document.xml"_s);
        QVERIFY(body.lastIndexOf("<w:p>") < body.indexOf("<w:sectPr>"));
    }

    void appendingAgainKeepsNamesAndDrawingIdsUnique()
    {
        WordPackage first = WordPackage::blank();
        first.addHeading(u"一"_s);
        first.addPicture(makePng(10, 10), readPictureInfo(makePng(10, 10)));
        QString error;
        QVERIFY(first.save(path(u"twice.docx"_s), &error));
        WordPackage second;
        QVERIFY(second.load(path(u"twice.docx"_s), &error));
        second.addHeading(u"二"_s);
        second.addPicture(makePng(20, 10), readPictureInfo(makePng(20, 10)));
        // Saves over the very file it was loaded from, so the first picture must survive the
        // rewrite. The new one has to take the next free name, tarvic2, and the next drawing id,
        // 2.
        QVERIFY(second.save(path(u"twice.docx"_s), &error));

        const ReadDocument made = readDocument(path(u"twice.docx"_s));
        QCOMPARE(made.parts.value(u"word/media/tarvic1.png"_s), makePng(10, 10));
        QCOMPARE(made.parts.value(u"word/media/tarvic2.png"_s), makePng(20, 10));
        const QByteArray body = made.parts.value(u"word/document.xml"_s);
        QVERIFY(body.contains("docPr id=\"1\"") && body.contains("docPr id=\"2\""));
        // The blank document has no heading style of a template: it brings its own.
        QCOMPARE(made.paragraphStyles.value(0), u"Heading1"_s);
        QVERIFY(made.parts.value(u"word/styles.xml"_s).contains("heading 1"));
        QCOMPARE(QDir(m_dir.path()).entryList({u"*.part"_s}), QStringList());
    }

    void whatIsNoWordPackageIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("binary word") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13) << u"二进制"_s;
        QTest::newRow("text") << QByteArray("hello") << u"不是 Office Open XML"_s;
        // Empty bytes mark the row for which the test writes a valid zip that lacks the parts of
        // an Office package.
        QTest::newRow("other zip") << QByteArray() << u"包关系"_s;
    }

    void whatIsNoWordPackageIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString file = path(u"refused.bin"_s);
        // The rows share one file name, so what the row before left is removed first.
        QFile::remove(file);
        if (bytes.isEmpty()) {
            QVERIFY(writeZipParts(file, {{u"a.txt"_s, "a"}}, nullptr));
        } else {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        WordPackage document;
        QString error;
        QVERIFY(!document.load(file, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(!document.load(path(u"missing.docx"_s), &error));
    }
};

QTEST_GUILESS_MAIN(TestWordPackage)
#include "tst_wordpackage.moc"
