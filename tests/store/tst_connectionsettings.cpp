/*
 * Checks the text handling that comes before a database is used: connection strings, host and
 * port, database paths, the choice of engine, schema scripts and LIKE values. Most tests are
 * tables of inputs with expected results, each fed to one function. Connection strings are instead
 * read back by parseOdbc, a small independent parser, so the test judges what a reader would
 * understand and not how the values were quoted. The schema test reads the scripts the program
 * ships as resources.
 */
#include "core/store/connectionsettings.h"
#include "core/store/schema.h"
#include "core/store/sqldialect.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tarvic;

namespace {

// Reads an ODBC connection string the way the driver manager does: attributes "key=value"
// separated by ";", a value starting with "{" running to the "}" that is not doubled.
// Returns the attributes in order, or nothing when the text is malformed.
std::optional<QList<std::pair<QString, QString>>> parseOdbc(const QString &text)
{
    // A list and not a map, so that order and repeated keys stay visible: a second UID smuggled in
    // by a value would show up as an extra entry.
    QList<std::pair<QString, QString>> attributes;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype equals = text.indexOf(u'=', i);
        // Text left over without an "=" is malformed. An empty string never gets here and gives an
        // empty list.
        if (equals < 0)
            return std::nullopt;
        const QString key = text.mid(i, equals - i);
        // A ";" in the key means that an attribute without "=" came before it: "a;b=c" would give
        // the key "a;b".
        if (key.contains(u';') || key.trimmed().isEmpty())
            return std::nullopt;
        i = equals + 1;
        QString value;
        if (i < text.size() && text[i] == u'{') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    return std::nullopt;
                // A doubled "}" stands for one and the value goes on; a single one ends it. For
                // "{pw}};UID={sa}" the pair after "pw" adds "}", the text ";UID={sa" is taken as
                // it stands, and the last brace closes the value "pw};UID={sa".
                if (text[i] == u'}') {
                    if (i + 1 < text.size() && text[i + 1] == u'}') {
                        value += u'}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            // After the closing brace only a ";" or the end may follow, so "{a}b" is malformed.
            if (i < text.size() && text[i] != u';')
                return std::nullopt;
        } else {
            // An unbraced value runs to the next ";" or to the end of the text; braces further
            // inside it have no special meaning.
            const qsizetype end = text.indexOf(u';', i);
            value = text.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? text.size() : end;
        }
        attributes.append({key, value});
        // A ";" at the very end is accepted, as the loop then finds nothing more to read.
        if (i < text.size())
            ++i; // the ";"
    }
    return attributes;
}

} // namespace

class TestConnectionSettings : public QObject {
    Q_OBJECT

private slots:
    void odbcValuesCannotAddAttributes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << u"secret"_s;
        QTest::newRow("semicolon and attribute") << u"pw;Database=master;Trusted_Connection=yes"_s;
        // Tries to close the quoting early and open an attribute of its own; it stays one value
        // only if its "}" is doubled.
        QTest::newRow("closing brace") << u"pw};UID={sa"_s;
        QTest::newRow("braces only") << u"}}{{}"_s;
        QTest::newRow("quotes") << u"it's \"quoted\""_s;
        // The blanks are part of the value and must come back unchanged.
        QTest::newRow("blanks at both ends") << u"  pw  "_s;
        QTest::newRow("equals") << u"a=b"_s;
        // A null QString equals the empty one the parser returns, so this row passes the same
        // comparison as the others.
        QTest::newRow("empty") << QString();
        QTest::newRow("chinese") << u"密码;口令"_s;
    }
    // Whatever a value holds, the string has exactly the five attributes with the values given.
    void odbcValuesCannotAddAttributes()
    {
        QFETCH(QString, value);
        DatabaseSettings settings;
        settings.server = u"db.example.cn,1433"_s;
        // The value is placed at the end of one attribute, at the start of the next and alone in a
        // third, so a special character is tried in each position.
        settings.dbname = u"yuqing"_s + value;
        settings.username = value + u"user"_s;
        settings.password = value;
        const QString text = odbcConnectionString(settings);
        // Checked on the raw text, because the parser removes the braces and could not tell
        // whether they were there.
        QVERIFY(text.startsWith(u"Driver={ODBC Driver 18 for SQL Server};"_s));
        const auto attributes = parseOdbc(text);
        QVERIFY2(attributes.has_value(), qPrintable(text));
        const QList<std::pair<QString, QString>> expected = {
            {u"Driver"_s, u"ODBC Driver 18 for SQL Server"_s},
            {u"Server"_s, settings.server},
            {u"Database"_s, settings.dbname},
            {u"UID"_s, settings.username},
            {u"PWD"_s, settings.password},
        };
        // Comparing whole lists catches an added, missing or reordered attribute as well as a
        // changed value.
        QCOMPARE(*attributes, expected);
    }

    // Port 0 stands for "none given". A suffix that isn't a usable port stays part of the host, so
    // nothing the user typed is lost.
    void hostAndPort_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host") << u"db.example.cn"_s << u"db.example.cn"_s << 0;
        QTest::newRow("host and port") << u"127.0.0.1:5433"_s << u"127.0.0.1"_s << 5433;
        QTest::newRow("blanks") << u" 127.0.0.1:5433 "_s << u"127.0.0.1"_s << 5433;
        // The brackets separate the address from the port and are not part of the host returned.
        QTest::newRow("bracketed v6 with port") << u"[::1]:5432"_s << u"::1"_s << 5432;
        // Its last colon is followed by a number too, yet without brackets the whole text is the
        // address.
        QTest::newRow("bare v6") << u"::1"_s << u"::1"_s << 0;
        QTest::newRow("no number after colon") << u"host:abc"_s << u"host:abc"_s << 0;
        // Above 65535, the largest TCP port, so the text is not split.
        QTest::newRow("port out of range") << u"host:70000"_s << u"host:70000"_s << 0;
        QTest::newRow("empty") << QString() << QString() << 0;
    }
    void hostAndPort()
    {
        QFETCH(QString, server);
        QFETCH(QString, host);
        QFETCH(int, port);
        const HostAndPort split = splitHostAndPort(server);
        QCOMPARE(split.host, host);
        QCOMPARE(split.port, port);
    }

    void embeddedPath_data()
    {
        QTest::addColumn<QString>("accserver");
        QTest::addColumn<QString>("path");
        QTest::newRow("relative") << u"data/station.db"_s << u"/opt/station/data/station.db"_s;
        // The path is cleaned after joining: "data/.." cancels out, leaving the file directly in
        // the station folder.
        QTest::newRow("relative with dots") << u"./data/../station.db"_s << u"/opt/station/station.db"_s;
        QTest::newRow("absolute") << u"/var/lib/station.db"_s << u"/var/lib/station.db"_s;
        // An empty setting must give an empty path and not the station folder itself.
        QTest::newRow("empty") << QString() << QString();
    }
    void embeddedPath()
    {
        QFETCH(QString, accserver);
        QFETCH(QString, path);
        QCOMPARE(embeddedDatabasePath(u"/opt/station/"_s, accserver), path);
    }

    void kindBySelectdb_data()
    {
        QTest::addColumn<QString>("selectdb");
        QTest::addColumn<int>("kind");
        QTest::newRow("access") << u"access"_s << int(SqlDialect::Kind::Sqlite);
        QTest::newRow("pgsql") << u"pgsql"_s << int(SqlDialect::Kind::Pgsql);
        QTest::newRow("mssql") << u"mssql"_s << int(SqlDialect::Kind::Mssql);
        // Whatever is not exactly "access" or "pgsql" in these rows falls to SQL Server, including
        // an empty setting and a different case.
        QTest::newRow("empty") << QString() << int(SqlDialect::Kind::Mssql);
        QTest::newRow("other case") << u"Access"_s << int(SqlDialect::Kind::Mssql);
    }
    void kindBySelectdb()
    {
        QFETCH(QString, selectdb);
        QFETCH(int, kind);
        QCOMPARE(int(SqlDialect::kindOf(selectdb)), kind);
    }

    // A line holding just GO, in either case and with blanks around it, ends a statement. The
    // heading before the first section belongs to none.
    void scriptSectionsSplitOnGo()
    {
        const SchemaScript script = SchemaScript::fromText(
            u"-- heading\n-- section: a\nCREATE TABLE x (\n  y int -- note\n)\nGO\n  go  \nSELECT 1;\nGO\n"
            u"-- section: b\nCREATE TRIGGER t BEGIN\n  UPDATE x SET y = 1;\nEND\n"_s);
        // The two GO lines in a row enclose nothing, and no empty statement comes of it. Comments
        // and semicolons inside a statement are kept.
        QCOMPARE(script.statements(u"a"_s),
                 (QStringList{u"CREATE TABLE x (\n  y int -- note\n)"_s, u"SELECT 1;"_s}));
        // Without a GO the section is one statement. Semicolons must not split it, or the trigger
        // body would be cut apart.
        QCOMPARE(script.statements(u"b"_s), QStringList{u"CREATE TRIGGER t BEGIN\n  UPDATE x SET y = 1;\nEND"_s});
        // An unknown section gives an empty list, so a misspelt name is not reported as an error.
        QVERIFY(script.statements(u"c"_s).isEmpty());
    }

    void everyEngineShipsBothSections_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("sqlite") << int(SqlDialect::Kind::Sqlite);
        QTest::newRow("pgsql") << int(SqlDialect::Kind::Pgsql);
        QTest::newRow("mssql") << int(SqlDialect::Kind::Mssql);
    }
    void everyEngineShipsBothSections()
    {
        QFETCH(int, kind);
        const auto dialect = SqlDialect::create(SqlDialect::Kind(kind));
        const SchemaScript script = SchemaScript::fromResource(dialect->schemaResource());
        // The statements are joined because the test looks for names anywhere in the section,
        // whichever statement holds them.
        const QString contents = script.statements(u"contents"_s).join(u'\n');
        const QString counts = script.statements(u"counts"_s).join(u'\n');
        // The blank and bracket in "contents (" keep the longer names contents1 and contents_scope
        // from satisfying the search for the main table.
        for (const QString &table : {u"contents ("_s, u"contents1 ("_s, u"contents_scope"_s, u"UNIQUE"_s})
            QVERIFY2(contents.contains(table, Qt::CaseInsensitive), qPrintable(table));
        QVERIFY(counts.contains(u"topclass_counts ("_s));
        QVERIFY(counts.contains(u"TRIGGER"_s, Qt::CaseInsensitive));
    }

    // SQL Server reads "[" as the start of a character class; it must stay a plain character
    // there as it is on the other engines. "%" and "_" stay patterns everywhere.
    void likeValueKeepsOnlyPercentAndUnderscoreAsPatterns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("bound");
        // Holds one of each character in question: brackets, "%", "_" and, once the C++ escape is
        // resolved, a single backslash.
        const QString text = u"[置顶]50%_a\\b"_s;
        QTest::newRow("sqlite") << int(SqlDialect::Kind::Sqlite) << text << text;
        QTest::newRow("pgsql") << int(SqlDialect::Kind::Pgsql) << text << text;
        // "[[]" is a class whose one member is "[", so it matches that character literally. The
        // "]" further on has no opening bracket left and needs no change.
        QTest::newRow("mssql") << int(SqlDialect::Kind::Mssql) << text << u"[[]置顶]50%_a\\b"_s;
    }
    void likeValueKeepsOnlyPercentAndUnderscoreAsPatterns()
    {
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(QString, bound);
        QCOMPARE(SqlDialect::create(SqlDialect::Kind(kind))->likeValue(value), bound);
    }
};

// The checks need no windows, so a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
