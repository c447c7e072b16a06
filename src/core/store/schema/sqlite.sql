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
