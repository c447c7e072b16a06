/*
 * Exercises the keyword, editor and replacement lists kept in XML files, by adding, reading and
 * removing entries on real files in a temporary directory. Each test writes a starting file,
 * changes it through the list functions, and reads it back from disk, so writing and reading are
 * checked together. The last test turns to files that lack a usable config element and checks that
 * reads give nothing, additions fail and the bytes on disk stay as they were.
 */
#include "configfixture.h"
#include "core/config/settingsfile.h"
#include "core/config/wordlists.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;
using namespace tarvic::testing;

class TestWordLists : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole test object, so tests that call listFile() need file names of
    // their own to stay independent.
    QTemporaryDir m_dir;

    QString listFile(const QString &name, const QString &body = u"<config></config>"_s)
    {
        const QString path = m_dir.filePath(name);
        writeConfigXml(path, body);
        return path;
    }

    // Joins name and weight with a slash so that one list comparison covers both fields and the
    // order; an empty weight shows as "B/".
    static QStringList names(const QList<KeywordEntry> &entries)
    {
        QStringList out;
        for (const KeywordEntry &entry : entries)
            out << entry.name + u'/' + entry.weight;
        return out;
    }

private slots:
    void keywordsAreAppendedInOrder()
    {
        const QString path = listFile(u"keyword.xml"_s);
        QVERIFY(addKeyword(path, u"A"_s, u"3"_s));
        QVERIFY(addKeyword(path, u"B"_s, QString()));
        QVERIFY(addKeyword(path, u"C 朱镕基"_s, u"高"_s));
        QCOMPARE(names(readKeywords(path)), (QStringList{u"A/3"_s, u"B/"_s, u"C 朱镕基/高"_s}));
        QCOMPARE(readKeywordNames(path), (QStringList{u"A"_s, u"B"_s, u"C 朱镕基"_s}));
        // An empty weight is still written, after the name.
        SettingsFile file(path);
        // The first call steps onto A; the next one goes on from there and reaches B.
        file.next(u"keyword");
        const XmlNode b = file.next(u"keyword");
        QCOMPARE(b.attributes(), (QList<std::pair<QString, QString>>{{u"name"_s, u"B"_s}, {u"weight"_s, QString()}}));
    }

    void deleteRemovesEveryEntryOfTheName()
    {
        const QString path = listFile(u"dup.xml"_s,
            u"<config><keyword name=\"X\" weight=\"1\"/><other name=\"X\"/><keyword name=\"Y\"/>"
            u"<keyword name=\"X\" weight=\"2\"/><keyword name=\"x\"/></config>"_s);
        // Matching is exact and case-sensitive: both X keywords go, while Y and the lower-case x
        // remain.
        QCOMPARE(removeKeywords(path, u"X"_s), 2);
        QCOMPARE(readKeywordNames(path), (QStringList{u"Y"_s, u"x"_s}));
        QVERIFY(!SettingsFile(path).next(u"other").isNull()); // other elements are passed over

        // Again: nothing left to remove, the file is written back and still reads the same.
        QCOMPARE(removeKeywords(path, u"X"_s), 0);
        QCOMPARE(readKeywordNames(path), (QStringList{u"Y"_s, u"x"_s}));
    }

    void editorsCarryTheirPrefix()
    {
        const QString path = listFile(u"editor.xml"_s);
        QVERIFY(addEditor(path, u"Wang"_s));
        QVERIFY(addEditor(path, u"李四"_s));
        QCOMPARE(readEditors(path), (QStringList{u"责任编辑：Wang"_s, u"责任编辑：李四"_s}));
        // The stored text includes the prefix, and removal compares the whole of it, so the bare
        // name matches nothing.
        QCOMPARE(removeEditors(path, u"Wang"_s), 0);
        QCOMPARE(removeEditors(path, u"责任编辑：Wang"_s), 1);
        QCOMPARE(readEditors(path), QStringList{u"责任编辑：李四"_s});
    }

    void replaceRulesKeepEmptyReplacements()
    {
        const QString path = listFile(u"replace.xml"_s, u"<config><replace name=\"旧\"/></config>"_s);
        QVERIFY(addReplaceRule(path, u"[图]"_s, QString()));
        // These five characters are the literal text of the rule. They must come back unchanged,
        // not as a lone ampersand.
        QVERIFY(addReplaceRule(path, u"&amp;"_s, u"和"_s));
        const QList<ReplaceRule> rules = readReplaceRules(path);
        QCOMPARE(rules.size(), 3);
        QCOMPARE(rules[0].name, u"旧"_s);
        QCOMPARE(rules[0].replname, QString()); // missing reads as empty
        QCOMPARE(rules[1].name, u"[图]"_s);
        QCOMPARE(rules[1].replname, QString());
        QCOMPARE(rules[2].name, u"&amp;"_s);
        QCOMPARE(rules[2].replname, u"和"_s);
        QCOMPARE(removeReplaceRules(path, u"[图]"_s), 1);
        QCOMPARE(readReplaceRules(path).size(), 2);
    }

    void aFileWithoutItsConfigElementIsNeitherReadNorCreated_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("other root") << QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<root><keyword name=\"A\"/></root>");
        QTest::newRow("not well-formed") << QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><keyword name=\"A\"");
    }
    void aFileWithoutItsConfigElementIsNeitherReadNorCreated()
    {
        QFETCH(QByteArray, content);
        // A fresh directory for each row: the "missing file" row needs a path where no earlier
        // test or row has left a keyword.xml.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"keyword.xml"_s);
        if (!content.isEmpty())
            writeBytes(path, content);
        QVERIFY(readKeywords(path).isEmpty());
        QVERIFY(!addKeyword(path, u"A"_s, u"1"_s));
        QVERIFY(!addEditor(path, u"A"_s));
        QVERIFY(!addReplaceRule(path, u"A"_s, u"B"_s));
        QCOMPARE(removeKeywords(path, u"A"_s), 0);
        // A failed addition must not create the file, so it exists afterwards only in the rows
        // that wrote one.
        QCOMPARE(QFile::exists(path), !content.isEmpty());
        if (!content.isEmpty())
            QCOMPARE(readBytes(path), content);
    }
};

QTEST_GUILESS_MAIN(TestWordLists)
#include "tst_wordlists.moc"
