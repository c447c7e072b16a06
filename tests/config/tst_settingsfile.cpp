/*
 * Checks the GBK text functions and the settings file class built on them. The decoder is held
 * against a plain iconv loop, iconvDecode, which serves as the reference for both the text and the
 * offset of the first bad byte. The XML cases write a small file, open it with SettingsFile, look
 * nodes up, change and save them, then look at the raw bytes or open the file again. They share
 * one temporary folder but use different file names, so they do not depend on the order they run
 * in.
 */
#include "configfixture.h"
#include "core/config/gbk.h"
#include "core/config/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <iconv.h>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

class TestSettingsFile : public QObject {
    Q_OBJECT

private:
    // Removed with its contents when the test object goes. absent.xml must stay unwritten here,
    // since missingFileReadsEmptyAndIsNeverCreated relies on its absence.
    QTemporaryDir m_dir;

    // Callers need not check for failure: writeBytes ends the whole run through qFatal when the
    // bytes cannot be written.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        testing::writeBytes(path, bytes);
        return path;
    }

    // GB18030 read by iconv from the first byte to the last; an invalid byte becomes U+FFFD.
    static QString iconvDecode(const QByteArray &bytes, qsizetype &firstInvalid)
    {
        // UTF-16LE is named with its byte order so that iconv writes no byte order mark; the units
        // are then copied straight into QChars, which fits a little-endian host.
        iconv_t cd = iconv_open("UTF-16LE", "GB18030");
        QString out;
        auto *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        while (inLeft > 0) {
            char16_t buffer[256];
            auto *outPtr = reinterpret_cast<char *>(buffer);
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(reinterpret_cast<const QChar *>(buffer), qsizetype((outPtr - reinterpret_cast<char *>(buffer)) / 2));
            // Success means the input is used up and the loop ends. E2BIG only means the 256-unit
            // buffer is full: its contents are already appended, so the next round goes on with an
            // empty one.
            if (rc != size_t(-1) || errno == E2BIG)
                continue;
            // On an error iconv leaves `in` at the start of the bad sequence. Only the first such
            // offset is kept, so the caller must pass a negative value in.
            if (firstInvalid < 0)
                firstInvalid = in - bytes.constData();
            out.append(QChar::ReplacementCharacter);
            // Only one byte is skipped, so what follows a bad lead byte is read again on its own:
            // in 81 20 the space survives.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(cd);
        return out;
    }

private slots:
    void gbkRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << u"plain text"_s;
        QTest::newRow("gb2312") << u"所有监控页面"_s;
        QTest::newRow("gbk only") << u"朱镕基"_s;
        // The last character lies outside the basic plane: two QChars in the string and a
        // four-byte code in the encoded bytes.
        QTest::newRow("outside gbk") << u"价格 € 𠀀"_s;
    }
    void gbkRoundTrip()
    {
        QFETCH(QString, text);
        QCOMPARE(gbk::decode(gbk::encode(text)), text);
    }

    void gbkLengthCountsChineseAsTwoBytes()
    {
        QCOMPARE(gbk::byteLength(u"abc"), 3);
        // Two characters of two bytes and one ASCII letter: 2 + 2 + 1 = 5.
        QCOMPARE(gbk::byteLength(u"新闻a"), 5);
    }

    void gbkDecodeSurvivesBrokenBytes()
    {
        // A lone lead byte in the middle must not swallow the rest of the text.
        const QByteArray bytes = gbk::encode(u"前") + QByteArray("\x81", 1) + "abc" + gbk::encode(u"后");
        const QString text = gbk::decode(bytes);
        QVERIFY(text.startsWith(u"前"));
        // 0x81 followed by 'a' (0x61) is itself a well-formed two-byte code, so the decoder may
        // take the 'a' with it; both endings are accepted.
        QVERIFY(text.endsWith(u"abc后") || text.endsWith(u"bc后"));
    }

    // The decoder reads ASCII and the two-byte codes by table and leaves the rest to iconv: its
    // text and first invalid byte must be those of iconv reading the whole input.
    void gbkDecodeEqualsIconv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray everyTwoByteCode;
        // 126 lead bytes with 190 trail bytes each, 0x7F being no trail byte, give 23940 codes.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                // An 'a' follows the codes whose trail byte is a multiple of 7 (0x46, 0x4D and so
                // on), so runs of two-byte codes are broken by ASCII.
                if (trail != 0x7F)
                    everyTwoByteCode += char(lead) + QByteArray(1, char(trail)) + (trail % 7 ? "" : "a");
            }
        }
        QTest::newRow("every two-byte code") << everyTwoByteCode;
        QTest::newRow("four-byte codes among them")
            << gbk::encode(u"新闻€𠀀ĀabcdefghĀ"_s) + QByteArray("\x81\x30\x81\x30", 4) + gbk::encode(u"后"_s);
        // The length is given so that the array is exactly these 12 bytes. The first invalid one
        // is 0x80, at offset 3.
        QTest::newRow("invalid bytes") << QByteArray("abc\x80\xFF\x81\x20xyz\xB0\xA1", 12);
        QTest::newRow("lead byte cut at the end") << gbk::encode(u"前文"_s) + QByteArray("\xB0", 1);
        QTest::newRow("a code after a long ASCII run") << QByteArray(13, 'x') + gbk::encode(u"中"_s) + QByteArray(9, 'y');
    }
    void gbkDecodeEqualsIconv()
    {
        QFETCH(QByteArray, bytes);
        // Starts at -2 where the reference starts at -1, so for valid input the comparison passes
        // only if decode itself writes -1.
        qsizetype firstInvalid = -2;
        const QString text = gbk::decode(bytes, &firstInvalid);
        qsizetype expectedInvalid = -1;
        QCOMPARE(text, iconvDecode(bytes, expectedInvalid));
        QCOMPARE(firstInvalid, expectedInvalid);
    }

    void strictGb2312WritesReferencesForOtherCharacters()
    {
        QCOMPARE(gbk::encodeGb2312WithCharRefs(u"新€"), gbk::encode(u"新") + "&#x20AC;");
    }

    void xmlRoundTripKeepsEveryCharacter()
    {
        const QString value = u"朱镕基 € 新闻 \"quoted\" <tag> & line1\nline2"_s;
        // The declaration uses single quotes here, while the saved file is expected to start with
        // double-quoted ones. The value's line break must be saved in escaped form, because an XML
        // parser turns a bare one in an attribute into a space.
        const QString path = writeFile(u"round.xml"_s,
            "<?xml version='1.0' encoding='GB2312'?>\n<config><global show_result=\"true\"/></config>");
        {
            SettingsFile file(path);
            QVERIFY(file.isLoaded());
            file.next(u"global").setAttribute(u"text", value);
            QVERIFY(file.save());
        }
        const QByteArray bytes = testing::readBytes(path);
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
        QVERIFY(bytes.contains("&#x9555;")); // 镕 is not in GB2312
        QVERIFY(bytes.contains("&#x20AC;"));
        QVERIFY(bytes.contains(gbk::encode(u"新闻")));
        SettingsFile again(path);
        QCOMPARE(again.next(u"global").attribute(u"text"), value);
        // The lookup above has already passed the only global element, so this one finds nothing
        // and the attribute reads empty, although show_result is in the file.
        QCOMPARE(again.next(u"global").attribute(u"show_result"), QString());
    }

    void gbkCharactersInGb2312DeclaredFileAreRead()
    {
        // Files that say GB2312 routinely hold GBK characters; they must not stop the reader.
        const QString path = writeFile(u"gbk.xml"_s,
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><editor name=\"" + gbk::encode(u"责任编辑：朱镕基")
                + "\"/><editor name=\"after\"/></config>");
        SettingsFile file(path);
        QCOMPARE(file.next(u"editor").attribute(u"name"), u"责任编辑：朱镕基"_s);
        // Finding the second editor shows that the reader got past the GBK bytes, and that a
        // repeated lookup of the same name moves on to the next element.
        QCOMPARE(file.next(u"editor").attribute(u"name"), u"after"_s);
    }

    void lookupIsForwardInDocumentOrder()
    {
        const QString path = writeFile(u"order.xml"_s,
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
            "<config><database server=\"db\"/><global show_result=\"true\"/><getimg get=\"true\"/></config>");
        SettingsFile file(path);
        QCOMPARE(file.next(u"global").attribute(u"show_result"), u"true"_s);
        // database stands before global: not found any more
        QVERIFY(file.next(u"database").isNull());
        QCOMPARE(file.next(u"database").attribute(u"server"), QString());
        // a failed lookup does not move the cursor
        QCOMPARE(file.next(u"getimg").attribute(u"get"), u"true"_s);
    }

    void readChangeWriteKeepsWhatItDoesNotTouch()
    {
        const QString path = writeFile(u"keep.xml"_s,
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
            "<config><global show_result=\"false\" savehtml=\"true\" extra=\"x\"/><!-- note --><other a=\"1\"/></config>");
        {
            SettingsFile file(path);
            XmlNode global = file.next(u"global");
            global.setAttribute(u"show_result", u"true");
            global.setAttribute(u"added", u"new");
            // There is no such element, so this writes to a null node. It must neither crash nor
            // create the element, which is checked after reopening.
            file.next(u"missing").setAttribute(u"value", u"lost");
            QVERIFY(file.save());
        }
        SettingsFile file(path);
        const XmlNode global = file.next(u"global");
        // Order counts: a changed attribute keeps its place and a new one goes to the end.
        const QList<std::pair<QString, QString>> expected{
            {u"show_result"_s, u"true"_s}, {u"savehtml"_s, u"true"_s}, {u"extra"_s, u"x"_s}, {u"added"_s, u"new"_s}};
        QCOMPARE(global.attributes(), expected);
        QVERIFY(file.next(u"missing").isNull());
        QVERIFY(global.nextSibling().isComment());
        QCOMPARE(file.next(u"other").attribute(u"a"), u"1"_s);
    }

    void missingFileReadsEmptyAndIsNeverCreated()
    {
        const QString path = m_dir.filePath(u"absent.xml"_s);
        SettingsFile file(path);
        QVERIFY(!file.isLoaded());
        QCOMPARE(file.next(u"global").attribute(u"show_result"), QString());
        QVERIFY(!file.save());
        QVERIFY(!QFile::exists(path));
    }

    void brokenFileReadsEmptyAndStaysUntouched()
    {
        const QByteArray broken = "<?xml version=\"1.0\"?><config><global";
        const QString path = writeFile(u"broken.xml"_s, broken);
        SettingsFile file(path);
        QVERIFY(!file.isLoaded());
        QVERIFY(!file.save());
        QCOMPARE(testing::readBytes(path), broken);
    }

    void failedWriteLeavesTheOldFile()
    {
        // A folder of its own, because its write permission is taken away below.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"keep.xml"_s);
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><global show_result=\"false\"/></config>");
        seed.close();
        SettingsFile file(path);
        file.next(u"global").setAttribute(u"show_result", u"true");
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool saved = file.save();
        // Restored before the first statement that can leave the function, so that the temporary
        // folder can still be emptied and removed.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (saved)
            QSKIP("the folder stays writable for this user (root)");
        // A new SettingsFile reads from the disk; the one above still holds the changed value in
        // memory.
        QCOMPARE(SettingsFile(path).next(u"global").attribute(u"show_result"), u"false"_s);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
