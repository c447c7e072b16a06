# The Scrapy side of against_scrapy.py: fetches every address of a file (one a line), runs
# Scrapy's LinkExtractor() on each answer and stores every link it gives as a row
# (url, title = the link's text, page, time) of an SQLite table whose url is unique, by
# INSERT OR IGNORE. The database runs as the station's embedded one does (WAL, synchronous
# NORMAL); the rows are committed once, when the spider closes (--commit-every N commits after
# every N items instead). 20 concurrent requests, also per domain; no robots.txt, no
# autothrottle, no download delay, a <meta> refresh inside <noscript> not followed (Scrapy's
# default follows it). The last line on stdout is a JSON summary.
#
#   /usr/bin/python3 scrapy_job.py --urls FILE --db FILE [--commit-every N]
#   scrapy runspider scrapy_job.py -a urls=FILE -a db=FILE [-a commit_every=N]

import argparse
import datetime
import json
import sqlite3
import sys
import time

import scrapy
from scrapy.crawler import CrawlerProcess
from scrapy.linkextractors import LinkExtractor


class SqlitePipeline:
    def open_spider(self, spider):
        self.started = time.monotonic()
        self.items = 0
        self.commit_every = int(getattr(spider, "commit_every", 0) or 0)
        self.db = sqlite3.connect(spider.db)
        self.db.execute("PRAGMA journal_mode=WAL")
        self.db.execute("PRAGMA synchronous=NORMAL")
        self.db.execute(
            "CREATE TABLE IF NOT EXISTS links (id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE, "
            "title TEXT, page TEXT, time TEXT)"
        )

    def process_item(self, item, spider):
        self.db.execute(
            "INSERT OR IGNORE INTO links (url, title, page, time) VALUES (?, ?, ?, ?)",
            (item["url"], item["title"], item["page"], item["time"]),
        )
        self.items += 1
        if self.commit_every and self.items % self.commit_every == 0:
            self.db.commit()
        return item

    def close_spider(self, spider):
        self.db.commit()
        rows = self.db.execute("SELECT count(*) FROM links").fetchone()[0]
        self.db.close()
        stats = spider.crawler.stats
        print(json.dumps({
            "responses": stats.get_value("downloader/response_count", 0),
            "responses_200": stats.get_value("downloader/response_status_count/200", 0),
            "items": self.items,
            "rows": rows,
            "crawl_seconds": round(time.monotonic() - self.started, 3),
        }), flush=True)


class ListPages(scrapy.Spider):
    name = "list_pages"
    custom_settings = {
        "CONCURRENT_REQUESTS": 20,
        "CONCURRENT_REQUESTS_PER_DOMAIN": 20,
        "ROBOTSTXT_OBEY": False,
        "AUTOTHROTTLE_ENABLED": False,
        "DOWNLOAD_DELAY": 0,
        "LOG_LEVEL": "WARNING",
        "TELNETCONSOLE_ENABLED": False,
        # One corpus page has a refresh to "/?__noscript__-=1" inside <noscript>; a browser that
        # runs scripts stays on the page, and so does the collector.
        "METAREFRESH_IGNORE_TAGS": ["noscript"],
        "REQUEST_FINGERPRINTER_IMPLEMENTATION": "2.7",
        "ITEM_PIPELINES": {SqlitePipeline: 300},
    }

    def __init__(self, urls, db, commit_every=0, **kwargs):
        super().__init__(**kwargs)
        self.urls_file = urls
        self.db = db
        self.commit_every = commit_every
        self.extractor = LinkExtractor()

    def start_requests(self):
        with open(self.urls_file, encoding="utf-8") as lines:
            for line in lines:
                if line.strip():
                    yield scrapy.Request(line.strip(), callback=self.parse)

    def parse(self, response):
        now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
        for link in self.extractor.extract_links(response):
            yield {"url": link.url, "title": link.text.strip(), "page": response.url, "time": now}


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Scrapy's side of the collection benchmark.")
    parser.add_argument("--urls", required=True, help="the addresses to fetch, one a line")
    parser.add_argument("--db", required=True, help="the SQLite file the links go to")
    parser.add_argument("--commit-every", type=int, default=0, help="commit after N items (0: at close)")
    options = parser.parse_args()
    process = CrawlerProcess({"LOG_LEVEL": "WARNING"})
    process.crawl(ListPages, urls=options.urls, db=options.db, commit_every=options.commit_every)
    process.start()
    sys.exit(0)
