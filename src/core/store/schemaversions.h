#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace tarvic {

class SqlDialect;

// One change of the database layout. A database records the version of the last step it has;
// opening an older one runs the missing steps in order, all in one transaction.
//
// To change the layout, append a step with the next version: its statements for each engine
// (in order) and, where SQL alone cannot do it, a function run after them. The schema scripts
// stay as they are: they make version 1, and a new database takes every step too.
struct SchemaStep {
    int version = 0;
    QString purpose;
    QStringList sqlite;
    QStringList pgsql;
    QStringList mssql; // checked by review only
    std::function<bool(QSqlDatabase &db, const SqlDialect &dialect)> run;

    const QStringList &statements(const SqlDialect &dialect) const;
};

// The layout the schema scripts create, before any step.
inline constexpr int kBaselineSchemaVersion = 1;

// The station's steps, oldest first.
const QList<SchemaStep> &stationSchemaSteps();
// The version a database has once every step ran.
int latestSchemaVersion(const QList<SchemaStep> &steps);

struct SchemaVersionResult {
    enum class Outcome {
        Current,  // at the program's version (upgraded now or before)
        Newer,    // written by a newer program: read, never written
        Failed,   // older, and the upgrade failed: nothing of it stayed
    };
    Outcome outcome = Outcome::Current;
    int version = kBaselineSchemaVersion; // what the database has now
    QString reason; // why it failed or is newer; also a failed recording of the version
};

// Brings a database with the baseline tables to the latest version of steps. A database
// without a recorded version has the baseline. Two programs doing this at once on one database
// run each step once.
SchemaVersionResult upgradeSchema(QSqlDatabase &db, const SqlDialect &dialect, const QList<SchemaStep> &steps);

// The recorded version; the baseline when none is recorded, -1 when it cannot be read.
int readSchemaVersion(QSqlDatabase &db, const SqlDialect &dialect);

} // namespace tarvic
