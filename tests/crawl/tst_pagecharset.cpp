/*
 * Checks that Chinese pages decode to the right text whatever their declarations say. Each row of
 * the main test pairs GBK or UTF-8 bytes with a meta tag and an HTTP charset that agree,
 * contradict the bytes or are absent, and expects the same title every time. Smaller tests cover a
 * charset outside that pair and the parsing of a Content-Type header.
 */
#include "core/config/gbk.h"
#include "core/crawl/pagecharset.h"

#include <QStringDecoder>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// The character 镕 exists in GBK but not in GB2312, so rows declaring gb2312 pass only if the
// decoder takes that name to mean the larger set.
const QString Chinese = u"新闻标题：朱镕基"_s;

QByteArray page(const QByteArray &meta, const QByteArray &body)
{
    return "<html><head>" + meta + "</head><body>" + body + "</body></html>";
}

// The comment marks add 7 bytes: filler(1100) is 1107 bytes long, and after the 12 bytes of
// "<html><head>" a following meta tag starts at byte 1119.
QByteArray filler(qsizetype size)
{
    return "<!--" + QByteArray(size, 'x') + "-->";
}

} // namespace

class TestPageCharset : public QObject {
    Q_OBJECT

private slots:
    void decision_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("httpCharset");
        QTest::addColumn<QString>("expected");

        const QByteArray gbkText = gbk::encode(Chinese);
        const QByteArray utf8Text = Chinese.toUtf8();
        const QByteArray gbMeta = "<meta charset=\"gb2312\">";
        const QByteArray utfMeta = "<meta charset=\"utf-8\">";

        QTest::newRow("GBK declared GBK") << page(gbMeta, gbkText) << QByteArray() << Chinese;
        QTest::newRow("UTF-8 declared UTF-8") << page(utfMeta, utf8Text) << QByteArray() << Chinese;
        QTest::newRow("GBK undeclared") << page({}, gbkText) << QByteArray() << Chinese;
        QTest::newRow("UTF-8 undeclared") << page({}, utf8Text) << QByteArray() << Chinese;
        // The trap of many Chinese sites: UTF-8 bytes behind an old GBK <meta>.
        QTest::newRow("UTF-8 declared gb2312") << page(gbMeta, utf8Text) << QByteArray() << Chinese;
        QTest::newRow("UTF-8, HTTP says GBK") << page({}, utf8Text) << QByteArray("GBK") << Chinese;
        QTest::newRow("GBK, HTTP says UTF-8") << page(utfMeta, gbkText) << QByteArray("utf-8") << Chinese;
        // Latin-1 gives every byte a character, so believing this header would yield wrong letters
        // without any decoding error; only the comparison with the title catches it.
        QTest::newRow("GBK, HTTP server default latin1") << page(gbMeta, gbkText) << QByteArray("ISO-8859-1") << Chinese;
        QTest::newRow("HTTP wins over meta") << page(utfMeta, gbkText) << QByteArray("gb2312") << Chinese;
        QTest::newRow("both named, GBK bytes") << page(utfMeta + "<!-- gbk -->", gbkText) << QByteArray() << Chinese;
        // Only the first 1000 bytes are searched for a declaration; the bytes decide after that.
        QTest::newRow("late UTF-8 declaration, UTF-8 bytes")
            << page(filler(1100) + utfMeta, utf8Text) << QByteArray() << Chinese;
        QTest::newRow("late UTF-8 declaration, GBK bytes")
            << page(filler(1100) + utfMeta, gbkText) << QByteArray() << Chinese;
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF") + page(gbMeta, utf8Text) << QByteArray() << Chinese;
    }
    void decision()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, httpCharset);
        QFETCH(QString, expected);
        const QString text = decodePageText(body, httpCharset);
        QVERIFY2(text.contains(expected), qPrintable(text));
        // A replacement character stands for bytes that could not be decoded, so damage outside
        // the title fails too.
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
        // A byte-order mark left in the text would stand before the tag and fail here.
        QVERIFY(text.startsWith(u"<html>"));
    }

    void otherHttpCharsets()
    {
        if (!QStringDecoder("Big5").isValid())
            QSKIP("this Qt has no Big5 codec");
        // These four bytes are also valid GBK (two kana), so only the HTTP charset can tell that
        // they are Big5.
        const QByteArray big5 = "<p>\xA4\xA4\xA4\xE5</p>"; // 中文
        QCOMPARE(decodePageText(big5, "big5"), u"<p>中文</p>"_s);
    }

    void contentTypeCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QByteArray("text/html; charset=GBK") << QByteArray("GBK");
        // The quotes are not part of the result, while the value keeps its letter case, as "GBK"
        // in the row above shows.
        QTest::newRow("quoted, no blank") << QByteArray("text/html;charset=\"utf-8\"") << QByteArray("utf-8");
        QTest::newRow("upper case name") << QByteArray("text/html; CHARSET=gb2312; x=y") << QByteArray("gb2312");
        QTest::newRow("none") << QByteArray("text/html") << QByteArray();
    }
    void contentTypeCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, expected);
        QCOMPARE(charsetFromContentType(contentType), expected);
    }
};

QTEST_GUILESS_MAIN(TestPageCharset)
#include "tst_pagecharset.moc"
