-- The station's tables on the embedded database (SQLite).
-- Statements are separated by lines holding only GO; "-- section:" lines name the parts the
-- program runs on its own: "contents" when the tables are missing, "counts" when the per-topclass
-- counts are missing (they are then filled from the rows already there).

-- section: contents
CREATE TABLE IF NOT EXISTS contents (
    id INTEGER PRIMARY KEY,
    url TEXT NOT NULL,
    title TEXT,
    befrom TEXT,
    weight INTEGER,
    thetime TEXT,            -- 'YYYY-MM-DD HH:MM:SS', local time
    taskname TEXT,
    outport INTEGER,
    becollect INTEGER NOT NULL DEFAULT 0,
    topclass TEXT NOT NULL DEFAULT '',
    editor TEXT,
    CONSTRAINT contents_url_unique UNIQUE (url)
)
GO
-- The newest rows of one topclass, in one read state or in any, read from the index alone.
CREATE INDEX IF NOT EXISTS contents_scope ON contents (topclass, becollect, id)
GO
CREATE INDEX IF NOT EXISTS contents_topclass ON contents (topclass, id)
GO
CREATE INDEX IF NOT EXISTS contents_state ON contents (becollect, id)
GO
CREATE INDEX IF NOT EXISTS contents_thetime ON contents (thetime)
GO
-- MarkRead's LIKE on the whole address ignores ASCII case; SQLite's LIKE can use an index
-- only when it has the same rule (NOCASE). The unique constraint stays exact.
CREATE INDEX IF NOT EXISTS contents_url_nocase ON contents (url COLLATE NOCASE)
GO
CREATE TABLE IF NOT EXISTS contents1 (
    id INTEGER PRIMARY KEY,
    url TEXT,
    title TEXT,
    contents TEXT,
    thetime TEXT,
    editor TEXT
)
GO

-- section: counts
-- One row per distinct topclass with its row counts, kept by the triggers below: the scopes
-- are found here (a few hundred rows) instead of by a LIKE over every article.
CREATE TABLE IF NOT EXISTS topclass_counts (
    topclass TEXT NOT NULL PRIMARY KEY,
    total INTEGER NOT NULL DEFAULT 0,
    unread INTEGER NOT NULL DEFAULT 0,
    readcount INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID
GO
CREATE TRIGGER IF NOT EXISTS contents_counts_insert AFTER INSERT ON contents
BEGIN
    INSERT INTO topclass_counts (topclass, total, unread, readcount)
    VALUES (coalesce(NEW.topclass, ''), 1,
            CASE WHEN NEW.becollect = 0 THEN 1 ELSE 0 END,
            CASE WHEN NEW.becollect = 1 THEN 1 ELSE 0 END)
    ON CONFLICT (topclass) DO UPDATE SET total = total + 1,
        unread = unread + excluded.unread, readcount = readcount + excluded.readcount;
END
GO
CREATE TRIGGER IF NOT EXISTS contents_counts_delete AFTER DELETE ON contents
BEGIN
    UPDATE topclass_counts SET total = total - 1,
        unread = unread - CASE WHEN OLD.becollect = 0 THEN 1 ELSE 0 END,
        readcount = readcount - CASE WHEN OLD.becollect = 1 THEN 1 ELSE 0 END
    WHERE topclass = coalesce(OLD.topclass, '');
END
GO
CREATE TRIGGER IF NOT EXISTS contents_counts_update AFTER UPDATE OF becollect, topclass ON contents
WHEN OLD.becollect IS NOT NEW.becollect OR OLD.topclass IS NOT NEW.topclass
BEGIN
    UPDATE topclass_counts SET total = total - 1,
        unread = unread - CASE WHEN OLD.becollect = 0 THEN 1 ELSE 0 END,
        readcount = readcount - CASE WHEN OLD.becollect = 1 THEN 1 ELSE 0 END
    WHERE topclass = coalesce(OLD.topclass, '');
    INSERT INTO topclass_counts (topclass, total, unread, readcount)
    VALUES (coalesce(NEW.topclass, ''), 1,
            CASE WHEN NEW.becollect = 0 THEN 1 ELSE 0 END,
            CASE WHEN NEW.becollect = 1 THEN 1 ELSE 0 END)
    ON CONFLICT (topclass) DO UPDATE SET total = total + 1,
        unread = unread + excluded.unread, readcount = readcount + excluded.readcount;
END
GO
INSERT INTO topclass_counts (topclass, total, unread, readcount)
SELECT coalesce(topclass, ''), count(*),
       sum(CASE WHEN becollect = 0 THEN 1 ELSE 0 END),
       sum(CASE WHEN becollect = 1 THEN 1 ELSE 0 END)
FROM contents WHERE true GROUP BY coalesce(topclass, '')
ON CONFLICT (topclass) DO NOTHING
GO

-- section: titleindex
-- "Title contains the word" served by an index of the title's character pairs (bigrams): every
-- two-character Chinese word is one pair, and a longer word or a Western word is found through
-- all its pairs. Each pair of lower(title) is stored as one token: the two code points as one
-- hexadecimal number, so punctuation and spaces are pairs like any other. The index only picks
-- candidates; the search keeps the exact LIKE on every candidate row.
-- Triggers cannot hold a WITH clause, so the character positions are a small table.
CREATE TABLE IF NOT EXISTS title_gram_positions (n INTEGER PRIMARY KEY)
GO
INSERT OR IGNORE INTO title_gram_positions (n)
WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < 4096) SELECT n FROM p
GO
-- Titles longer than the positions reach (4097 characters) are found through this index instead.
CREATE INDEX IF NOT EXISTS contents_long_titles ON contents (id) WHERE length(title) > 4097
GO
CREATE VIRTUAL TABLE IF NOT EXISTS title_index USING fts5 (
    grams, content = '', detail = none, columnsize = 0, tokenize = 'ascii')
GO
-- Rows from indexed_from on are in the index or in title_index_pending; the rows below it, there
-- before the index was added, are indexed by the builder in small steps, lowering indexed_from.
CREATE TABLE IF NOT EXISTS title_index_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    indexed_from INTEGER NOT NULL
)
GO
INSERT OR IGNORE INTO title_index_state (id, indexed_from) SELECT 1, coalesce(max(id), 0) + 1 FROM contents
GO
-- A new row only queues its id: adding a row to the full-text index at every single-row commit
-- would halve the crawl's insert rate. The builder moves the queue into the index in batches
-- (every second while a station program runs); searches look at the queued rows by LIKE.
CREATE TABLE IF NOT EXISTS title_index_pending (id INTEGER PRIMARY KEY)
GO
CREATE TRIGGER IF NOT EXISTS contents_title_index_insert AFTER INSERT ON contents
WHEN NEW.id >= (SELECT indexed_from FROM title_index_state)
BEGIN
    INSERT OR IGNORE INTO title_index_pending (id) VALUES (NEW.id);
END
GO
-- A contentless index forgets a row only when told the very tokens it was given.
CREATE TRIGGER IF NOT EXISTS contents_title_index_delete AFTER DELETE ON contents
WHEN OLD.id >= (SELECT indexed_from FROM title_index_state)
BEGIN
    INSERT INTO title_index (title_index, rowid, grams)
    SELECT 'delete', OLD.id, (SELECT group_concat(printf('%x', unicode(substr(lower(OLD.title), n, 1)) * 1114112
                    + unicode(substr(lower(OLD.title), n + 1, 1))), ' ')
                FROM title_gram_positions WHERE n < length(OLD.title))
    WHERE length(OLD.title) >= 2 AND NOT EXISTS (SELECT 1 FROM title_index_pending WHERE id = OLD.id);
    DELETE FROM title_index_pending WHERE id = OLD.id;
END
GO
CREATE TRIGGER IF NOT EXISTS contents_title_index_update AFTER UPDATE OF id, title ON contents
WHEN OLD.id IS NOT NEW.id OR OLD.title IS NOT NEW.title
BEGIN
    INSERT INTO title_index (title_index, rowid, grams)
    SELECT 'delete', OLD.id, (SELECT group_concat(printf('%x', unicode(substr(lower(OLD.title), n, 1)) * 1114112
                    + unicode(substr(lower(OLD.title), n + 1, 1))), ' ')
                FROM title_gram_positions WHERE n < length(OLD.title))
    WHERE length(OLD.title) >= 2 AND OLD.id >= (SELECT indexed_from FROM title_index_state)
      AND NOT EXISTS (SELECT 1 FROM title_index_pending WHERE id = OLD.id);
    DELETE FROM title_index_pending WHERE id = OLD.id;
    INSERT OR IGNORE INTO title_index_pending (id)
    SELECT NEW.id WHERE NEW.id >= (SELECT indexed_from FROM title_index_state);
END
GO
