#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <memory>

namespace tarvic {

class SqlDialect;

// How far the index of an existing database has been built.
struct TitleIndexProgress {
    qint64 done = 0;  // rows indexed by this build so far
    qint64 total = 0; // rows this build has to index; 0 when the engine cannot tell
    bool complete = false;
    bool failed = false; // the last step failed (it is tried again later)
    bool idle = false;   // the last step found nothing to do
};

// What the integrity command found.
struct TitleIndexCheck {
    bool ok = false;
    QString detail;
};

// What the index adds to a statement on `contents` so that only candidate rows are read: either
// a table of candidate ids joined in front (`from`, its ids in the column candidate_id, with its
// values), or a condition beside the statement's own (with its values). Either way a superset of
// the rows that contain the words: the statement's own conditions decide.
struct TitleNarrowing {
    QString from;
    QVariantList fromValues;
    QString condition;
    QVariantList conditionValues;
};

// The index that serves "title contains the word" on one engine. It only picks candidate rows:
// every search keeps the exact LIKE of the plain statement on each candidate, so the rows found
// are always those of the plain statement, newest first.
class TitleIndex {
public:
    virtual ~TitleIndex() = default;

    static std::unique_ptr<TitleIndex> create(const SqlDialect &dialect);

    // Whether a search for this word can use the index at all: a single character and a word
    // holding a LIKE wildcard keep the plain scan.
    static bool canServe(const QString &word);

    // Whether the database has the index's tables, functions and triggers (the rows already in
    // the table may still be missing from it).
    virtual bool isInstalled(QSqlDatabase &db) const = 0;
    // Adds them, inside the caller's transaction; the schema section `titleindex` plus what the
    // engine needs beside it. The rows already there are indexed later by buildStep().
    virtual bool install(QSqlDatabase &db) const = 0;
    // Every row of the table is in the index: searches may use it.
    virtual bool isComplete(QSqlDatabase &db) const = 0;

    // The statement (and its values) returning the newest `limit` rows whose title contains the
    // word, as `columns`. False when the index cannot serve it now.
    virtual bool searchStatement(QSqlDatabase &db, const QString &word, const QString &columns, int limit,
                                 QString &statement, QVariantList &values) const = 0;

    // Narrows a search whose titles must contain, for every group, one of its words (ASCII case
    // ignored). Only the groups the index can serve count. False when it cannot narrow the search,
    // or when more than `cap` rows would be candidates (the plain statement finds the newest of
    // common words sooner than reading all their candidates).
    virtual bool narrow(QSqlDatabase &db, const QList<QStringList> &groups, qint64 cap, TitleNarrowing &narrowing) const
    {
        Q_UNUSED(db) Q_UNUSED(groups) Q_UNUSED(cap) Q_UNUSED(narrowing)
        return false;
    }

    // Indexes the next part of the rows that were there before the index; short enough that the
    // station's own writers are kept waiting for a moment only.
    virtual TitleIndexProgress buildStep(QSqlDatabase &db, const TitleIndexProgress &previous) const = 0;

    // Compares the index with the rows of the table.
    virtual TitleIndexCheck check(QSqlDatabase &db) const = 0;
};

} // namespace tarvic
