/*
 * Checks that the streaming anchor reader reports the same links as a walk over a complete libxml2
 * tree. Both paths turn the same UTF-8 bytes into a list of "text | href" strings, so one list
 * comparison covers text, target, order and count. The fixed rows also pin the tree's answer,
 * which shows that the reference itself is as intended. Real pages, where present, are compared
 * tree against stream only.
 */
#include "core/crawl/htmlanchors.h"
#include "core/crawl/htmldocument.h"
#include "core/crawl/pagecharset.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <libxml/tree.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// The reference: the anchors as a walk of libxml2's finished tree finds them, each with its text
// as a browser renders it (white space collapsed, scripts and styles left out, <br> a blank).
// The streaming reader must give exactly this, anchor for anchor.
bool nameIs(const xmlNode *node, const char *name)
{
    // The comparison is case-sensitive, which suffices because libxml2's HTML parser lower-cases
    // element names.
    return node->name && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// A blank is only noted here and written before the next visible character. Leading blanks vanish
// because out is still empty, and trailing ones because nothing follows. The caller keeps
// pendingSpace between calls, so a run split over several text nodes still gives one blank. A
// no-break space is not in the list and stays as it is.
void appendCollapsed(QByteArray &out, const char *text, bool &pendingSpace)
{
    for (const char *p = text; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f') {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.isEmpty())
            out.append(' ');
        pendingSpace = false;
        out.append(*p);
    }
}

// Descends depth first with the same out and pendingSpace, so blanks collapse across element
// borders: "foo", an image, " ", an image and "bar" give "foo bar". Comments and processing
// instructions match neither branch and add nothing.
void collectText(const xmlNode *node, QByteArray &out, bool &pendingSpace)
{
    for (const xmlNode *child = node->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
            appendCollapsed(out, reinterpret_cast<const char *>(child->content), pendingSpace);
        } else if (child->type == XML_ELEMENT_NODE) {
            if (nameIs(child, "br"))
                pendingSpace = true;
            else if (!nameIs(child, "script") && !nameIs(child, "style"))
                collectText(child, out, pendingSpace);
        }
    }
}

// Siblings are taken by the loop and children by recursion. An anchor is appended before its
// children are walked, which puts an outer anchor ahead of one nested in it.
void walk(const xmlNode *node, QStringList &anchors)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (nameIs(node, "a")) {
            // Null means no href at all; an empty value still counts as an anchor. The returned
            // string is a copy that must be released with xmlFree.
            if (xmlChar *href = xmlGetProp(node, reinterpret_cast<const xmlChar *>("href"))) {
                QByteArray text;
                bool pendingSpace = false;
                collectText(node, text, pendingSpace);
                anchors.append(QString::fromUtf8(text) + u" | "_s
                               + QString::fromUtf8(reinterpret_cast<const char *>(href)).trimmed());
                xmlFree(href);
            }
        }
        // Runs for every element, with or without href, so links inside a named anchor are found
        // too.
        walk(node->children, anchors);
    }
}

QStringList treeAnchors(const QByteArray &utf8)
{
    QStringList anchors;
    const HtmlDocument doc = parseHtmlDocument(utf8);
    if (doc)
        walk(doc->children, anchors);
    return anchors;
}

QStringList streamedAnchors(const QByteArray &utf8)
{
    QStringList anchors;
    // The href is taken as delivered, without trimming, so the reader has to trim it itself to
    // match the tree's list.
    forEachAnchorByLibxml2(utf8, [&](const QString &text, const QString &href) { anchors.append(text + u" | "_s + href); });
    return anchors;
}

} // namespace

class TestHtmlAnchors : public QObject {
    Q_OBJECT

private slots:
    // Each row is a construct where the tree's shape decides an anchor's text or order.
    void sameAsTree_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("expected");
        // QByteArray(html) stops at the first NUL, so input containing one cannot be a row here
        // and has its own test.
        const auto row = [](const char *name, const char *html, QStringList expected) {
            QTest::newRow(name) << QByteArray(html) << expected;
        };
        row("blank between images", "<p><a href=\"x\">foo<img src=1> <img src=2>bar</a></p>",
            {u"foo bar | x"_s});
        row("blank between spans kept", "<p><a href=\"x\"><span>foo</span> <span>bar</span></a></p>",
            {u"foo bar | x"_s});
        row("blank first in the anchor", "<p><a href=\"x\"> <img>foo</a></p>", {u"foo | x"_s});
        row("blank after a comment after an image", "<p><a href=x>foo<img><!-- c --> <img>bar</a></p>",
            {u"foo bar | x"_s});
        row("character reference blank kept", "<p><a href=x>foo<img>&#32;<img>bar</a></p>", {u"foo bar | x"_s});
        row("blank after a prefixed paragraph", "<p><a href=x>foo<o:p></o:p> <img>bar</a></p>", {u"foo bar | x"_s});
        row("blank after a processing instruction", "<p><a href=x>foo<?php echo 1 ?> <img>bar</a></p>",
            {u"foo bar | x"_s});
        row("blank not before a tag", "<p><a href=x>foo<img> bar</a></p>", {u"foo bar | x"_s});
        row("strict document type, blank in body",
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html><body><a href=x>a</a> <a href=y>b</a></body></html>",
            {u"a | x"_s, u"b | y"_s});
        // The script and style add nothing, joining "one" and "two"; the br sets the pending blank
        // that "three" then writes.
        row("script, style and br inside", "<a href=x>one<script>var s = 'no';</script><style>p{}</style>two<br>three</a>",
            {u"onetwo three | x"_s});
        // The outer text includes the inner anchor's, so "inner" appears in both entries.
        row("anchor inside anchor, in document order", "<a href=1>outer<div><a href=2>inner</a></div>tail</a>",
            {u"outerinnertail | 1"_s, u"inner | 2"_s});
        row("anchor without href holds one with", "<a name=n>x<div><a href=2>in</a></div></a>", {u"in | 2"_s});
        row("prefixed anchor", "<x:a href=\"p\">prefixed</x:a>", {u"prefixed | p"_s});
        row("unclosed anchor at the end", "<p><a href=\"u\">open <b>text", {u"open text | u"_s});
        row("href without value, blank href, repeated href", "<a href>a</a><a href=\" \">b</a><a href=1 href=2>c</a>",
            {u"a | "_s, u"b | "_s, u"c | 1"_s});
        // The leading and trailing blanks go, the newline and tab become one blank, and the
        // no-break space between C and D survives.
        row("entities and white space", "<a href=\" /a?x=1&amp;y=2 \">  A&amp;B\n\t C&nbsp;D </a>",
            {u"A&B C\u00a0D | /a?x=1&y=2"_s});
    }
    void sameAsTree()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, expected);
        const QStringList tree = treeAnchors(html);
        // Checked before the reader's result, so a wrong expectation fails here and not as a
        // reader error. A row with an empty list would skip this and compare only the two paths.
        if (!expected.isEmpty())
            QCOMPARE(tree, expected); // the fixture shows what it is meant to
        QCOMPARE(streamedAnchors(html), tree);
    }

    void nulBytesReadAsReplacement()
    {
        // The explicit length of 29 keeps the bytes after the embedded NULs, where a plain literal
        // would end at the first.
        const QByteArray html("<a href=\"a\0b\" title=t>x\0y</a>", 29);
        QCOMPARE(streamedAnchors(html), treeAnchors(html));
        QCOMPARE(streamedAnchors(html), QStringList{u"x\ufffdy | a\ufffdb"_s});
    }

    // Every real page of the shared folders, anchor for anchor.
    void realPagesSameAsTree_data()
    {
        QTest::addColumn<QString>("path");
        QDir corpus(QStringLiteral(TARVIC_CORPUS_DIR));
        // A work tree sits one level deeper than the main checkout.
        if (!corpus.exists())
            corpus.setPath(QStringLiteral(TARVIC_SOURCE_DIR) + u"/../../shared/corpus"_s);
        int pages = 0;
        for (const QDir &dir : {corpus, QDir(corpus.filePath(u"../articles-zh"_s))}) {
            for (const QString &name : dir.entryList({u"*.html"_s, u"*.htm"_s}, QDir::Files, QDir::Name)) {
                QTest::newRow(qPrintable(name)) << dir.filePath(name);
                ++pages;
            }
        }
        // Without a row QFETCH would have no data to read; the empty path makes the test skip
        // instead.
        if (pages == 0)
            QTest::newRow("none") << QString();
    }
    void realPagesSameAsTree()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("the shared pages are not there");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Decoded once, so both paths get identical bytes and a charset decision cannot cause a
        // difference.
        const QByteArray utf8 = decodePageText(file.readAll(), {}).toUtf8();
        const QStringList tree = treeAnchors(utf8);
        // Two empty lists would compare equal and prove nothing, so each page must hold at least
        // one anchor with href.
        QVERIFY(!tree.isEmpty());
        QCOMPARE(streamedAnchors(utf8), tree);
    }
};

QTEST_GUILESS_MAIN(TestHtmlAnchors)
#include "tst_htmlanchors.moc"
