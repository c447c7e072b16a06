-- The station's tables on SQL Server (checked by review only: no server is reachable where this
-- is built). Statements are separated by lines holding only GO; "-- section:" lines name the
-- parts the program runs on its own: "contents" when the tables are missing, "counts" when the
-- per-topclass counts are missing (they are then filled from the rows already there).

-- section: contents
CREATE TABLE contents (
    id bigint IDENTITY(1,1) NOT NULL CONSTRAINT contents_pk PRIMARY KEY,
    -- Addresses are unique exactly as written (binary collation), whatever the database's.
    url nvarchar(850) COLLATE Latin1_General_BIN2 NOT NULL CONSTRAINT contents_url_unique UNIQUE,
    title nvarchar(1000) NULL,
    befrom nvarchar(400) NULL,
    weight int NULL,
    thetime datetime NULL,
    taskname nvarchar(400) NULL,
    outport int NULL,
    becollect int NOT NULL CONSTRAINT contents_becollect_default DEFAULT 0,
    topclass nvarchar(400) NOT NULL CONSTRAINT contents_topclass_default DEFAULT N'',
    editor nvarchar(400) NULL
)
GO
CREATE INDEX contents_scope ON contents (topclass, becollect, id)
GO
CREATE INDEX contents_topclass ON contents (topclass, id)
GO
CREATE INDEX contents_state ON contents (becollect, id)
GO
CREATE INDEX contents_thetime ON contents (thetime)
GO
CREATE TABLE contents1 (
    id bigint IDENTITY(1,1) NOT NULL CONSTRAINT contents1_pk PRIMARY KEY,
    url nvarchar(max) NULL,
    title nvarchar(1000) NULL,
    contents nvarchar(max) NULL,
    thetime nvarchar(50) NULL,
    editor nvarchar(400) NULL
)
GO

-- section: counts
CREATE TABLE topclass_counts (
    topclass nvarchar(400) NOT NULL CONSTRAINT topclass_counts_pk PRIMARY KEY,
    total bigint NOT NULL DEFAULT 0,
    unread bigint NOT NULL DEFAULT 0,
    readcount bigint NOT NULL DEFAULT 0
)
GO
CREATE TRIGGER contents_counts ON contents AFTER INSERT, UPDATE, DELETE AS
BEGIN
    SET NOCOUNT ON;
    MERGE topclass_counts WITH (HOLDLOCK) AS t
    USING (
        SELECT topclass, SUM(n) AS total,
               SUM(CASE WHEN becollect = 0 THEN n ELSE 0 END) AS unread,
               SUM(CASE WHEN becollect = 1 THEN n ELSE 0 END) AS readcount
        FROM (SELECT ISNULL(topclass, N'') AS topclass, becollect, 1 AS n FROM inserted
              UNION ALL
              SELECT ISNULL(topclass, N'') AS topclass, becollect, -1 AS n FROM deleted) AS changes
        GROUP BY topclass
    ) AS s
    ON t.topclass = s.topclass
    WHEN MATCHED THEN UPDATE SET total = t.total + s.total, unread = t.unread + s.unread,
                                 readcount = t.readcount + s.readcount
    WHEN NOT MATCHED THEN INSERT (topclass, total, unread, readcount)
                          VALUES (s.topclass, s.total, s.unread, s.readcount);
END
GO
INSERT INTO topclass_counts WITH (TABLOCKX) (topclass, total, unread, readcount)
SELECT ISNULL(topclass, N''), COUNT(*),
       SUM(CASE WHEN becollect = 0 THEN 1 ELSE 0 END),
       SUM(CASE WHEN becollect = 1 THEN 1 ELSE 0 END)
FROM contents WITH (TABLOCK, HOLDLOCK) GROUP BY ISNULL(topclass, N'')
GO
