#include "schemaversions.h"

#include "boundstatement.h"
#include "schema.h"
#include "sqldialect.h"
#include "storelog.h"

#include <QSqlError>


#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tarvic {

const QStringList &SchemaStep::statements(const SqlDialect &dialect) const
{
    switch (dialect.kind()) {
    case SqlDialect::Kind::Sqlite: return sqlite;
    case SqlDialect::Kind::Pgsql: return pgsql;
    case SqlDialect::Kind::Mssql: return mssql;
    }
    return sqlite;
}

const QList<SchemaStep> &stationSchemaSteps()
{
    // Oldest first; append new steps at the end with the next version.
    static const QList<SchemaStep> steps = [] {
        QList<SchemaStep> list;

        // What the last passes over each monitored page did, so that a page that stopped working
        // shows: one row per page name, times in seconds since 1970 (UTC).
        SchemaStep health;
        health.version = 2;
        health.purpose = u"source health"_s;
        health.sqlite = {u"CREATE TABLE source_health (name TEXT NOT NULL PRIMARY KEY, url TEXT, last_pass INTEGER, "
                         u"last_result TEXT, links_last INTEGER NOT NULL DEFAULT 0, rows_new_last INTEGER NOT NULL DEFAULT 0, "
                         u"failures INTEGER NOT NULL DEFAULT 0, last_success INTEGER, last_new_row INTEGER, "
                         u"link_history TEXT NOT NULL DEFAULT '', links_usual REAL NOT NULL DEFAULT 0)"_s};
        health.pgsql = {u"CREATE TABLE source_health (name text NOT NULL PRIMARY KEY, url text, last_pass bigint, "
                        u"last_result text, links_last integer NOT NULL DEFAULT 0, rows_new_last integer NOT NULL DEFAULT 0, "
                        u"failures integer NOT NULL DEFAULT 0, last_success bigint, last_new_row bigint, "
                        u"link_history text NOT NULL DEFAULT '', links_usual double precision NOT NULL DEFAULT 0)"_s};
        health.mssql = {u"CREATE TABLE source_health (name nvarchar(400) COLLATE Latin1_General_BIN2 NOT NULL "
                        u"CONSTRAINT source_health_pk PRIMARY KEY, url nvarchar(850) NULL, last_pass bigint NULL, "
                        u"last_result nvarchar(max) NULL, "
                        u"links_last int NOT NULL CONSTRAINT source_health_links_default DEFAULT 0, "
                        u"rows_new_last int NOT NULL CONSTRAINT source_health_rows_default DEFAULT 0, "
                        u"failures int NOT NULL CONSTRAINT source_health_failures_default DEFAULT 0, "
                        u"last_success bigint NULL, last_new_row bigint NULL, "
                        u"link_history nvarchar(200) NOT NULL CONSTRAINT source_health_history_default DEFAULT N'', "
                        u"links_usual float NOT NULL CONSTRAINT source_health_usual_default DEFAULT 0)"_s};
        list.append(health);

        list.append(SchemaStep{3, u"what the mail push sent to whom"_s,
             // mail_push_start: the newest row when the push was first switched on (older rows are never
             // mailed) and, as it moves on, the row below which nothing is pending for anyone.
             // mail_sent: the rows above it each recipient has received.
             {u"CREATE TABLE IF NOT EXISTS mail_push_start (id INTEGER PRIMARY KEY CHECK (id = 1), "
              "from_id INTEGER NOT NULL)"_s,
              u"CREATE TABLE IF NOT EXISTS mail_sent (recipient TEXT NOT NULL, row_id INTEGER NOT NULL, "
              "sent_at TEXT NOT NULL, PRIMARY KEY (recipient, row_id))"_s},
             {u"CREATE TABLE IF NOT EXISTS mail_push_start (id INTEGER PRIMARY KEY CHECK (id = 1), "
              "from_id BIGINT NOT NULL)"_s,
              u"CREATE TABLE IF NOT EXISTS mail_sent (recipient TEXT NOT NULL, row_id BIGINT NOT NULL, "
              "sent_at TEXT NOT NULL, PRIMARY KEY (recipient, row_id))"_s},
             {u"IF OBJECT_ID(N'mail_push_start', N'U') IS NULL CREATE TABLE mail_push_start ("
              "id INT NOT NULL PRIMARY KEY CHECK (id = 1), from_id BIGINT NOT NULL)"_s,
              u"IF OBJECT_ID(N'mail_sent', N'U') IS NULL CREATE TABLE mail_sent (recipient NVARCHAR(320) NOT NULL, "
              "row_id BIGINT NOT NULL, sent_at NVARCHAR(32) NOT NULL, PRIMARY KEY (recipient, row_id))"_s},
             {}});

        // The alert weight of each row, decided when it is stored, so that "alert rows newest first"
        // is an index range: NULL for a row not marked yet, 0 for none, the weight otherwise, -1 for
        // a row stored by a program whose keyword list differed from the one the marks follow.
        // alert_marks names that list and the row below which the marks are still to be (re)made;
        // the rows stored before are marked beside the station's work (AlertMarker).
        list.append(SchemaStep{4, u"alert weights"_s,
             {u"ALTER TABLE contents ADD COLUMN alert INTEGER"_s,
              u"CREATE INDEX IF NOT EXISTS contents_alerts ON contents (id) WHERE alert > 0"_s,
              u"CREATE INDEX IF NOT EXISTS contents_alerts_unmarked ON contents (id) WHERE alert < 0"_s,
              u"CREATE TABLE IF NOT EXISTS alert_marks (id INTEGER PRIMARY KEY CHECK (id = 1), "
              "keywords TEXT NOT NULL, marked_below INTEGER NOT NULL)"_s,
              u"INSERT OR IGNORE INTO alert_marks (id, keywords, marked_below) "
              "SELECT 1, '', coalesce(max(id), 0) + 1 FROM contents"_s},
             {u"ALTER TABLE contents ADD COLUMN IF NOT EXISTS alert INTEGER"_s,
              u"CREATE INDEX IF NOT EXISTS contents_alerts ON contents (id) WHERE alert > 0"_s,
              u"CREATE INDEX IF NOT EXISTS contents_alerts_unmarked ON contents (id) WHERE alert < 0"_s,
              u"CREATE TABLE IF NOT EXISTS alert_marks (id INTEGER PRIMARY KEY CHECK (id = 1), "
              "keywords TEXT NOT NULL, marked_below BIGINT NOT NULL)"_s,
              u"INSERT INTO alert_marks (id, keywords, marked_below) "
              "SELECT 1, '', coalesce(max(id), 0) + 1 FROM contents ON CONFLICT (id) DO NOTHING"_s},
             {u"IF COL_LENGTH(N'contents', N'alert') IS NULL ALTER TABLE contents ADD alert INT NULL"_s,
              u"IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'contents_alerts') "
              "CREATE INDEX contents_alerts ON contents (id) WHERE alert > 0"_s,
              u"IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'contents_alerts_unmarked') "
              "CREATE INDEX contents_alerts_unmarked ON contents (id) WHERE alert < 0"_s,
              u"IF OBJECT_ID(N'alert_marks', N'U') IS NULL CREATE TABLE alert_marks ("
              "id INT NOT NULL PRIMARY KEY CHECK (id = 1), keywords NVARCHAR(64) NOT NULL, marked_below BIGINT NOT NULL)"_s,
              u"IF NOT EXISTS (SELECT 1 FROM alert_marks) INSERT INTO alert_marks (id, keywords, marked_below) "
              "SELECT 1, N'', coalesce(max(id), 0) + 1 FROM contents"_s},
             {}});

        // The story of each row: the id of the first row of the same story (a row that starts one
        // holds its own id), decided at insert. Rows stored before stay NULL until filled beside
        // the station's work.
        list.append(SchemaStep{5, u"stories of reprints"_s,
             {u"ALTER TABLE contents ADD COLUMN story INTEGER"_s,
              u"CREATE INDEX IF NOT EXISTS contents_story ON contents (story, id)"_s},
             {u"ALTER TABLE contents ADD COLUMN IF NOT EXISTS story BIGINT"_s,
              u"CREATE INDEX IF NOT EXISTS contents_story ON contents (story, id)"_s},
             {u"IF COL_LENGTH(N'contents', N'story') IS NULL ALTER TABLE contents ADD story BIGINT NULL"_s,
              u"IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'contents_story') "
              "CREATE INDEX contents_story ON contents (story, id)"_s},
             {}});

        // The newest row the last mail push saw. On a server, ids are taken when a row is inserted
        // and become visible when its transaction commits, so a lower id may appear after a higher
        // one: the push's starting point moves only up to what the push before saw, an interval
        // earlier, when every transaction that took a lower id has long ended.
        list.append(SchemaStep{6, u"the mail push's last view"_s,
             {u"ALTER TABLE mail_push_start ADD COLUMN seen_upto INTEGER"_s},
             {u"ALTER TABLE mail_push_start ADD COLUMN IF NOT EXISTS seen_upto BIGINT"_s},
             {u"IF COL_LENGTH(N'mail_push_start', N'seen_upto') IS NULL "
              "ALTER TABLE mail_push_start ADD seen_upto BIGINT NULL"_s},
             {}});

        // PostgreSQL's per-topclass counts kept once per statement that inserts or deletes rows,
        // from the rows it changed (transition tables), no longer once per row: each update of a
        // counts row leaves a version that every later update in the same transaction steps over,
        // so a statement of N rows of one page cost O(N²) (40,000 rows: 14.5 s to insert, 18.6 s
        // to delete; now 1.1 s and 0.04 s). The counts stay what they were. A change of becollect
        // or topclass keeps its row trigger: a trigger with transition tables cannot be limited to
        // those columns, so it would run at every story and alert mark, and a read mark changes at
        // most ContentQueries::kMarkBatch rows a statement. A database whose counts could not be
        // made has no counts trigger to replace.
        list.append(SchemaStep{7, u"counts kept per statement"_s, {},
             {u"CREATE OR REPLACE FUNCTION contents_count_added() RETURNS trigger LANGUAGE plpgsql AS $$\n"
              "BEGIN\n"
              // In the order of the counts rows, so that two statements wait for each other instead
              // of deadlocking.
              "    INSERT INTO topclass_counts AS c (topclass, total, unread, readcount)\n"
              "    SELECT coalesce(topclass, ''), count(*), count(*) FILTER (WHERE becollect = 0),\n"
              "           count(*) FILTER (WHERE becollect = 1)\n"
              "    FROM added GROUP BY 1 ORDER BY 1\n"
              "    ON CONFLICT (topclass) DO UPDATE SET total = c.total + EXCLUDED.total,\n"
              "        unread = c.unread + EXCLUDED.unread, readcount = c.readcount + EXCLUDED.readcount;\n"
              "    RETURN NULL;\n"
              "END\n"
              "$$"_s,
              u"CREATE OR REPLACE FUNCTION contents_count_removed() RETURNS trigger LANGUAGE plpgsql AS $$\n"
              "BEGIN\n"
              "    UPDATE topclass_counts AS c SET total = c.total - r.total, unread = c.unread - r.unread,\n"
              "        readcount = c.readcount - r.readcount\n"
              "    FROM (SELECT coalesce(topclass, '') AS topclass, count(*) AS total,\n"
              "                 count(*) FILTER (WHERE becollect = 0) AS unread,\n"
              "                 count(*) FILTER (WHERE becollect = 1) AS readcount\n"
              "          FROM removed GROUP BY 1) AS r\n"
              "    WHERE c.topclass = r.topclass;\n"
              "    RETURN NULL;\n"
              "END\n"
              "$$"_s,
              // Swapped inside the upgrade's transaction: no writer stores a row between the two.
              u"DO $$\n"
              "BEGIN\n"
              "    IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = 'contents'::regclass\n"
              "               AND tgname = 'contents_counts_change') THEN\n"
              "        DROP TRIGGER contents_counts_change ON contents;\n"
              "        CREATE TRIGGER contents_counts_insert AFTER INSERT ON contents\n"
              "            REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION contents_count_added();\n"
              "        CREATE TRIGGER contents_counts_delete AFTER DELETE ON contents\n"
              "            REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION contents_count_removed();\n"
              "    END IF;\n"
              "END\n"
              "$$"_s},
             {}, {}});

        return list;
    }();
    return steps;
}

int latestSchemaVersion(const QList<SchemaStep> &steps)
{
    int latest = kBaselineSchemaVersion;
    for (const SchemaStep &step : steps)
        latest = std::max(latest, step.version);
    return latest;
}

int readSchemaVersion(QSqlDatabase &db, const SqlDialect &dialect)
{
    if (!tableExists(db, dialect, u"schema_version"_s))
        return kBaselineSchemaVersion;
    BoundQuery query(db);
    if (!query.exec(u"SELECT max(version) FROM schema_version"_s) || !query.next())
        return -1;
    return query.isNull(0) ? kBaselineSchemaVersion : query.value(0).toInt();
}

namespace {

bool exec(QSqlDatabase &db, const QString &statement, QString &reason, const QVariantList &values = {})
{
    BoundQuery query(db);
    if (query.exec(statement, values))
        return true;
    reason = statement.left(80) % u": "_s % query.reason();
    return false;
}

// Inside the transaction: the version read again (another program may have upgraded meanwhile),
// the missing steps, the new version.
bool runMissingSteps(QSqlDatabase &db, const SqlDialect &dialect, const QList<SchemaStep> &steps, int latest,
                     int &version, bool &ranSteps, QString &reason)
{
    for (const QString &lock : dialect.upgradeLock()) {
        if (!exec(db, lock, reason))
            return false;
    }
    if (!tableExists(db, dialect, u"schema_version"_s) && !exec(db, dialect.createVersionTable(), reason))
        return false;
    version = readSchemaVersion(db, dialect);
    if (version < 0) {
        reason = u"the recorded schema version cannot be read"_s;
        return false;
    }
    if (version > latest)
        return true;
    QList<SchemaStep> ordered = steps;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SchemaStep &a, const SchemaStep &b) { return a.version < b.version; });
    for (const SchemaStep &step : std::as_const(ordered)) {
        if (step.version <= version)
            continue;
        for (const QString &statement : step.statements(dialect)) {
            if (!exec(db, statement, reason)) {
                reason = u"step %1 (%2): "_s.arg(step.version).arg(step.purpose) % reason;
                return false;
            }
        }
        if (step.run && !step.run(db, dialect)) {
            reason = u"step %1 (%2) failed"_s.arg(step.version).arg(step.purpose);
            return false;
        }
        ranSteps = true;
    }
    return exec(db, u"DELETE FROM schema_version"_s, reason)
        && exec(db, u"INSERT INTO schema_version (version) VALUES (?)"_s, reason, {latest});
}

} // namespace

SchemaVersionResult upgradeSchema(QSqlDatabase &db, const SqlDialect &dialect, const QList<SchemaStep> &steps)
{
    const int latest = latestSchemaVersion(steps);
    SchemaVersionResult result;
    const bool recorded = tableExists(db, dialect, u"schema_version"_s);
    result.version = readSchemaVersion(db, dialect);
    if (result.version < 0) {
        result.outcome = SchemaVersionResult::Outcome::Failed;
        result.reason = u"the recorded schema version cannot be read: "_s % db.lastError().text();
        return result;
    }
    if (result.version > latest) {
        result.outcome = SchemaVersionResult::Outcome::Newer;
        result.reason = u"the database has schema version %1, newer than this program's %2"_s.arg(result.version)
                            .arg(latest);
        return result;
    }
    if (recorded && result.version == latest)
        return result;

    const int before = result.version;
    QString reason;
    int version = before;
    bool ranSteps = false;
    bool ok = beginWrite(db, dialect);
    if (!ok)
        reason = u"no write transaction: "_s % db.lastError().text();
    ok = ok && runMissingSteps(db, dialect, steps, latest, version, ranSteps, reason);
    if (ok && !commitWrite(db, dialect)) {
        ok = false;
        reason = u"commit: "_s % db.lastError().text();
    }
    if (!ok) {
        rollbackWrite(db, dialect);
        result.version = before;
        result.reason = reason;
        // A database at the baseline whose login may not create the version table is used as it
        // is: nothing it lacks.
        if (before < latest) {
            result.outcome = SchemaVersionResult::Outcome::Failed;
            qCWarning(lcStore) << "schema upgrade from version" << before << "to" << latest << "failed:" << reason;
        } else {
            qCInfo(lcStore) << "schema version" << before << "not recorded:" << reason;
        }
        return result;
    }
    if (version > latest) {
        result.outcome = SchemaVersionResult::Outcome::Newer;
        result.version = version;
        result.reason = u"the database has schema version %1, newer than this program's %2"_s.arg(version).arg(latest);
        return result;
    }
    if (ranSteps)
        qCInfo(lcStore) << "schema upgraded from version" << before << "to" << latest;
    result.version = latest;
    return result;
}

} // namespace tarvic
