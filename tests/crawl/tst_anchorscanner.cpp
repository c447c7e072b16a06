/*
 * Compares the lists of anchors that three routes find in the same HTML: libxml2 alone, the
 * scanner alone, and forEachAnchor, which combines them. Small helpers turn each route's result
 * into a list of "text | href" strings, so one comparison covers text, target and order. The input
 * comes from fixed fragments, pages on disk and random markup. The cases differ in what they allow
 * when the scanner gives up: fragments fails, fallbacks demands it, realPages only logs it, and
 * generatedTagSoup tolerates a small share.
 */
#include "core/crawl/htmlanchors.h"
#include "core/crawl/htmlanchorscanner.h"
#include "core/crawl/linkextraction.h"
#include "core/crawl/pagecharset.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

// The scanner against libxml2's SAX path, which stays the reference: real pages, hand-written
// fragments of the constructs whose treatment by libxml2 decides an anchor, and generated tag
// soup. Where the scanner gives a page up, forEachAnchor's answer (from libxml2) must still be the
// reference's.
namespace {

// The reference list. The text goes in as UTF-8, so a character that UTF-8 cannot carry is already
// replaced before libxml2 sees it.
QStringList byLibxml2(const QString &html)
{
    QStringList anchors;
    forEachAnchorByLibxml2(html.toUtf8(),
                           [&](const QString &text, const QString &href) { anchors.append(text + u" | "_s + href); });
    return anchors;
}

// Does not tell which of the two parsers answered; byScanner is needed for that.
QStringList byForEachAnchor(const QString &html)
{
    QStringList anchors;
    forEachAnchor(html, [&](const QString &text, const QString &href) { anchors.append(text + u" | "_s + href); });
    return anchors;
}

// The scanner's own answer, or nullopt when it gives the page up.
std::optional<QStringList> byScanner(const QString &html, const char **reason = nullptr)
{
    // Giving up and finding no anchors are different results: the first is nullopt, the second an
    // empty list. When the scanner gives up, `reason` is what the tests print as the explanation.
    const auto scanned = html::scanAnchors(html, reason);
    if (!scanned)
        return std::nullopt;
    QStringList anchors;
    for (const html::ScannedAnchor &anchor : *scanned)
        anchors.append(anchor.text + u" | "_s + anchor.href);
    return anchors;
}

// The folder returned may not exist either; listing it then yields no files and realPages is
// skipped.
QDir corpusDir()
{
    QDir corpus(QStringLiteral(TARVIC_CORPUS_DIR));
    // A work tree sits one level deeper than the main checkout.
    if (!corpus.exists())
        corpus.setPath(QStringLiteral(TARVIC_SOURCE_DIR) + u"/../../shared/corpus"_s);
    return corpus;
}

// An unreadable file gives an empty string, which realPages reports as a failure rather than a
// skip.
QString pageText(const QString &path, bool stripped)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = decodePageText(file.readAll(), {});
    return stripped ? stripScripts(text) : text;
}

// Tag soup from the constructs the parser treats specially, small enough that a difference
// shows in the failure message.
QString tagSoup(std::mt19937 &random)
{
    // Many pieces are incomplete on purpose: an open quote, a comment or script without its end, a
    // bare "<" or "&#". Joined together they swallow or alter the pieces after them, which gives
    // combinations nobody would write by hand. Adding, removing or moving an entry changes the
    // documents that the fixed seed produces.
    static const QStringList vocabulary = {
        u"<a href=x>"_s, u"<a href='y z'>"_s, u"<A HREF=\"u&amp;v\">"_s, u"<a name=n>"_s, u"<a href>"_s,
        u"<a href=1 href=2>"_s, u"</a>"_s, u"<x:a href=p>"_s, u"</x:a>"_s, u"<o:p>"_s, u"</o:p>"_s,
        u"<div>"_s, u"</div>"_s, u"<p>"_s, u"</p>"_s, u"<td>"_s, u"</td>"_s, u"<tr>"_s, u"</tr>"_s,
        u"<table>"_s, u"</table>"_s, u"<th>"_s, u"<li>"_s, u"</li>"_s, u"<ul>"_s, u"</ul>"_s,
        u"<b>"_s, u"</b>"_s, u"<font>"_s, u"</font>"_s, u"<span>"_s, u"</span>"_s, u"<br>"_s, u"<br/>"_s,
        u"</br>"_s, u"<img src=i>"_s, u"<hr/>"_s, u"<script>s<b>"_s, u"</script>"_s, u"<style>"_s,
        u"</style>"_s, u"<html>"_s, u"</html>"_s, u"<head>"_s, u"</head>"_s, u"<body>"_s, u"</body>"_s,
        u"<title>"_s, u"<meta charset=x>"_s, u"<form>"_s, u"</form>"_s, u"<option>"_s, u"<select>"_s,
        u"<!-- c -->"_s, u"<!--"_s, u"-->"_s, u"--!>"_s, u"<!DOCTYPE html>"_s, u"<?php x ?>"_s, u"<?"_s,
        u"<"_s, u"</"_s, u"< b"_s, u"</ b>"_s, u"<1>"_s, u"<_x>"_s, u"/>"_s, u">"_s, u"\""_s, u"'"_s,
        u"&amp;"_s, u"&nbsp;"_s, u"&lt"_s, u"&bogus;"_s, u"&#65;"_s, u"&#x4e2d;"_s, u"&#0;"_s, u"&#xD800;"_s,
        u"&#1114112;"_s, u"&"_s, u"&#"_s, u" "_s, u"  \t"_s, u"\r\n"_s, u"text"_s, u"中文"_s, u"x"_s,
        u"<a href=\"q"_s, u"<div class=\"c\" id=d>"_s, u"<p/>"_s, u"<a/>"_s, u"<body/>"_s, u"<center>"_s,
        u"<h1>"_s, u"</h1>"_s, u"<fieldset>"_s, u"<dl><dt>"_s, u"<dd>"_s, u"<frameset>"_s, u"<noframes>"_s,
    };
    std::uniform_int_distribution<int> length(1, 24);
    // Both bounds are inclusive, hence size() - 1.
    std::uniform_int_distribution<qsizetype> pick(0, vocabulary.size() - 1);
    QString html;
    // The length is drawn once, as the loop starts, so a document has 1 to 24 pieces.
    for (int i = length(random); i > 0; --i)
        html += vocabulary[pick(random)];
    return html;
}

} // namespace

class TestAnchorScanner : public QObject {
    Q_OBJECT

private slots:
    // Each fragment is read by the scanner itself (no fallback) and must give libxml2's anchors.
    void fragments_data()
    {
        QTest::addColumn<QString>("html");
        const auto row = [](const char *name, const QString &html) { QTest::newRow(name) << html; };
        // The inner anchor ends before the outer one, so a list filled at the end tags would have
        // the two reversed.
        row("nested anchors in document order", u"<a href=1>o<div><a href=2>i</a></div>t</a>"_s);
        row("an anchor closes an open anchor", u"<a href=1>one<a href=2>two</a>"_s);
        row("unclosed anchors", u"<p><a href=u>open <b>text<a href=v>more"_s);
        row("</div> closes an open anchor", u"<div><a href=1>in</div>out</a>"_s);
        row("</td> closes an open anchor", u"<table><tr><td><a href=1>in</td><td>out</a></td></tr></table>"_s);
        row("<td> closes an open anchor", u"<table><tr><td><a href=1>a<td>b</a>"_s);
        row("</p> does not reach past a div", u"<p><div><a href=1>x</p>y</a></div>"_s);
        row("end tag of an element not open", u"<a href=1>x</span>y</a>"_s);
        row("</b> across an anchor", u"<b><a href=1>x</b>y</a>z"_s);
        row("end priority of tables", u"<table><tr><td><div><a href=1>x</tr>y</table>z"_s);
        row("br, script and style inside", u"<a href=x>one<script>v='<a href=no>'</script><style>p{}</style>two<br>three</a>"_s);
        // Neither "</b" nor "</scr" ends the script, but "</SCRIPT >" does, despite its case and
        // the blank. Stopping too early or too late would change what is found of the second
        // anchor.
        row("script ends only at its own name", u"<a href=1>x</a><script>if(a</b)c='</scr'+'ipt>'</SCRIPT ><a href=2>y</a>"_s);
        row("unclosed script", u"<a href=1>x</a><script><a href=2>y</a>"_s);
        row("style after text", u"<a href=1>a<style type=t>x</style >b</a>"_s);
        row("upper-case tags and attributes", u"<A HREF='X'>T</A><DIV><A Href=Y>U</A></DIV>"_s);
        row("prefixed names", u"<p><a href=x>foo<o:p></o:p> bar</a><x:a href=y>pre</x:a></p>"_s);
        row("void elements and />", u"<a href=1>a<img src=2>b<hr/>c<p/>d<a/>e<span/>f</a>"_s);
        // Where each of these short or odd comments ends decides which of the letters a to f stay
        // in the anchor's text.
        row("comments", u"<a href=1>a<!-- <a href=2>x</a> -->b<!---->c<!--->d-->e<!-- x --!>f</a>"_s);
        row("unclosed comment", u"<a href=1>a<!-- b"_s);
        row("doctype and PIs", u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" \"x>y\"><?xml version=1?><a href=1>a<?php echo 1 ?>b</a>"_s);
        row("misplaced doctype", u"<a href=1>a<!DOCTYPE x>b<!doctype y><a href=2>c</a>"_s);
        row("< before a non-letter", u"<a href=1>a < b <1 <_x> <:y> <!x> c</a>"_s);
        row("</ before a non-letter", u"<a href=1>a</ b>c</>d</1>e</a>"_s);
        // Besides named entities with and without a semicolon, this has numeric references that
        // are no valid characters: 0, a surrogate, and 1114112, which is 0x110000 and so one past
        // the last code point.
        row("entities in text", u"<a href=1>&amp;&lt&gt;&nbsp;x&bogus;&amp&AMP;&copy;&#65;&#x4E2D;&#X41&#;&#x;&#0;&#xD800;&#1114112;&#9;</a>"_s);
        row("entities in values", u"<a href=\"a&amp;b&lt;c&nbsp&bogus;&#65;&#x41;\">1</a><a href='x&#0;y'>2</a><a href=p&#xD800;q>3</a><a href=&#>4</a>"_s);
        row("non-ASCII entity names", u"<a href=\"&中;&amp中;\">&中;&amp中;&nbsp·;</a>"_s);
        row("attribute forms", u"<a title = \"t\" href = 'h' >1</a><a href=>2</a><a href>3</a><a =x href=y>4</a><a \"q\" href=z>5</a>"_s);
        row("repeated href, first wins", u"<a href=1 HREF=2 href=3>x</a>"_s);
        row("bogus attribute text", u"<a /x href=1 !@# href=2>a</a><a/href=3>b</a>"_s);
        row("> inside quotes", u"<a title=\"a>b\" href='c>d'>x</a>"_s);
        row("EOF inside a quote", u"<a href=1>x</a><a href=\"2>y</a>"_s);
        row("EOF inside a tag", u"<a href=1>x</a><a href=2"_s);
        row("EOF inside an end tag", u"<a href=1>x</a"_s);
        // A tag name of 150 letters, and an attribute name of 123 letters that ends in "href"
        // without being href. A reader that cuts long names must cut them as libxml2 does.
        row("long names", u"<a href=1>x<"_s + QString(150, u'b') + u" href=2>y</a><a "_s + QString(120, u'h')
                              + u"ref=3 href=4>z</a>"_s);
        row("tag name characters", u"<a.b href=1>x</a.b><a-b href=2>y</a-b><a:b href=3>z</a:b>"_s);
        row("CRLF and blanks", u"<a\r\nhref=\r\n\"1\"\r\n>\r\n a \r\n b\t</a>"_s);
        row("white space only text", u"<html> <head> <title>t</title> </head> <body> <a href=1> </a> <a href=2>x</a></body></html>"_s);
        // An implied <p> shows in whether </p> then ends the anchor.
        row("text in head opens a paragraph", u"<head>text<a href=1>x</p>y</a></head>"_s);
        row("blanks in head open none", u"<head> \r\n <a href=1>x</p>y</a>"_s);
        row("long blank run in head", u"<head>"_s + QString(1200, u' ') + u"<a href=1>x</p>y</a>"_s);
        row("blank run before & in head", u"<head>  &#0;<a href=1>x</p>y</a>"_s);
        row("blank run before EOF", u"<a href=1>x</a></html>  "_s);
        row("dropped characters only in head", u"<head>\x01<a href=1>x</p>y</a>"_s);
        row("misplaced html, head and body", u"<html><body><a href=1>x<html><head><body>y</body></head></html>z</a></body></html>"_s);
        row("misplaced body self-closed ends the anchor", u"<body><a href=1>x<body/>y</a>"_s);
        row("after </html>", u"<a href=1>x</a></html><a href=2>y</a>text"_s);
        row("after </body>", u"<body><a href=1>x</body><a href=2>y</a>"_s);
        row("frameset and noframes", u"<frameset><noframes><a href=1>x</a></noframes></frameset>"_s);
        row("head elements first", u"<script>x</script><a href=1>y</a><meta><title>t</title>"_s);
        row("lists and forms", u"<ul><li><a href=1>a<li>b</ul><form><a href=2>c<form>d</form>"_s);
        row("paragraphs", u"<p><a href=1>a<p>b<div>c</div></a>"_s);
        // A thousand unclosed elements come before the first anchor, and the twenty anchors after
        // it have no end tag, so the bookkeeping for open elements is tested at depth.
        row("deep unclosed nesting", QString(u"<font>"_s).repeated(1000) + u"<a href=1>deep</a>"_s
                                         + QString(u"<a href=2>"_s).repeated(20));
        row("byte order mark", u"\ufeff <a href=1>x</a>"_s);
        row("control characters", u"<a href=\"\x01\x7f\">a\x01b\x0c c\ufffe\uffff</a>"_s);
        row("surrogate pairs", u"<a href=\"\U0001F600\">x\U0001F600y</a>&#x1F600;"_s);
        // The right answer here is an empty list, which still counts as the scanner's own answer.
        row("empty and blank pages", u"   "_s);
        row("text only", u"hello"_s);
    }
    void fragments()
    {
        QFETCH(QString, html);
        const QStringList reference = byLibxml2(html);
        const char *reason = nullptr;
        const std::optional<QStringList> scanned = byScanner(html, &reason);
        // An empty optional fails the row and shows the scanner's reason. A construct that is
        // meant to go to libxml2 belongs in fallbacks_data instead.
        QVERIFY2(scanned, reason);
        QCOMPARE(*scanned, reference);
        // Also checks the function that joins the two parsers, which could differ even when the
        // scanner alone is right.
        QCOMPARE(byForEachAnchor(html), reference);
    }

    // What the scanner leaves to libxml2 still gives libxml2's anchors.
    void fallbacks_data()
    {
        QTest::addColumn<QString>("html");
        // The _s literal takes its length from the compiler, so the zero characters are part of
        // the string and do not end it.
        QTest::newRow("NUL") << u"<a href=\"a\0b\">x\0y</a>"_s;
        // A lone surrogate has no UTF-8 form, so toUtf8 puts a substitute in its place and libxml2
        // reads a different character from the one in the QString.
        QTest::newRow("unpaired surrogate") << (u"<a href=1>x"_s + QChar(0xD800) + u"</a>"_s);
        QTest::newRow("non-ASCII PI target") << u"<a href=1>x<?中 y?>z</a>"_s;
        QTest::newRow("non-ASCII document type") << u"<!DOCTYPE 文档><a href=1>x</a>"_s;
    }
    void fallbacks()
    {
        QFETCH(QString, html);
        // The row must really be given up. If the scanner learns to read such a construct, this
        // fails and the row can move to fragments_data.
        QVERIFY(!byScanner(html));
        const QStringList reference = byLibxml2(html);
        // Without this, two empty lists would compare equal and the row would prove nothing.
        QVERIFY(!reference.isEmpty());
        QCOMPARE(byForEachAnchor(html), reference);
    }

    // Every page of the shared folders, as decoded and after stripScripts (as scanDocument reads it).
    void realPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("stripped");
        const QDir corpus = corpusDir();
        int pages = 0;
        for (const QDir &dir : {corpus, QDir(corpus.filePath(u"../articles-zh"_s))}) {
            for (const QString &name : dir.entryList({u"*.html"_s, u"*.htm"_s}, QDir::Files, QDir::Name)) {
                // The folder is part of the row name, so pages with the same file name in the two
                // folders stay apart.
                QTest::newRow(qPrintable(dir.dirName() + u'/' + name)) << dir.filePath(name) << false;
                QTest::newRow(qPrintable(dir.dirName() + u'/' + name + u" stripped"_s)) << dir.filePath(name) << true;
                ++pages;
            }
        }
        // The empty path is the sign by which realPages knows that it has to skip.
        if (pages == 0)
            QTest::newRow("none") << QString() << false;
    }
    void realPages()
    {
        QFETCH(QString, path);
        QFETCH(bool, stripped);
        if (path.isEmpty())
            QSKIP("the shared pages are not there");
        const QString html = pageText(path, stripped);
        QVERIFY(!html.isEmpty());
        const QStringList reference = byLibxml2(html);
        // Guards against two empty lists agreeing. It also means that a page without anchors
        // cannot be put into these folders without failing the test.
        QVERIFY(!reference.isEmpty());
        const char *reason = nullptr;
        // Unlike in fragments, giving up is no failure here. The reason goes to the log, and the
        // comparison below still checks the answer for the page.
        if (const std::optional<QStringList> scanned = byScanner(html, &reason))
            QCOMPARE(*scanned, reference);
        else
            qInfo("left to libxml2: %s", reason);
        QCOMPARE(byForEachAnchor(html), reference);
    }

    void generatedTagSoup()
    {
        // The fixed seed repeats the same documents from run to run. The engine's numbers are set
        // by the C++ standard but those of the distributions are not, so another standard library
        // may produce other documents.
        std::mt19937 random(20240611);
        int scanned = 0;
        for (int i = 0; i < 4000; ++i) {
            const QString html = tagSoup(random);
            const QStringList reference = byLibxml2(html);
            const std::optional<QStringList> anchors = byScanner(html);
            scanned += anchors ? 1 : 0;
            // Given up (a "<?" before a Chinese word): libxml2 answers through forEachAnchor.
            const QStringList answer = anchors ? *anchors : byForEachAnchor(html);
            // Compared by hand first so that the document is printed before QCOMPARE fails and
            // leaves the function; noquote keeps its quotes and line breaks unescaped. The first
            // difference therefore ends the test.
            if (answer != reference) {
                qWarning().noquote() << "document" << i << html;
                QCOMPARE(answer, reference);
            }
        }
        // Nearly all of them are the scanner's own answers.
        QVERIFY2(scanned > 3900, qPrintable(QString::number(scanned)));
    }
};

QTEST_GUILESS_MAIN(TestAnchorScanner)
#include "tst_anchorscanner.moc"
