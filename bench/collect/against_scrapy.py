#!/usr/bin/python3
# tarvic-collect against Scrapy on the same job: the list pages of the shared corpus
# (../shared/corpus, read in place), served by nginx on 127.0.0.1 under --copies folders
# (/copy0/<file>, /copy1/<file>, ...; 30 pages x 10 = 300 by default) with keep-alive and no
# charset in Content-Type. Each side fetches every page once with 20 parallel requests, extracts
# the links and stores them as rows of a fresh SQLite database:
#   ours    tarvic-collect --dir STATION --once --pause-ms 0, on a program directory with the
#           embedded database (config/global.xml) and one monitored page per address (task.xml);
#   Scrapy  scrapy_job.py: LinkExtractor() on every answer, INSERT OR IGNORE into a table with a
#           unique url, one commit at the end (see that file).
# Both run under `taskset -c CORES` (two cores, as on the target machine), nginx on other cores.
# The sides take turns, --runs times each. Per run: wall seconds of the process, its CPU seconds
# (user + sys, from wait4), the rows stored and what nginx served in that time (requests, status
# 200, distinct paths, connections). At the end: the median wall and CPU of each side and
# Scrapy/ours. The row counts differ by design: the collector keeps a page's own links with a
# title of 16 GBK bytes or more and drops navigation, footer and licence links; LinkExtractor
# keeps every link. Needs nginx and Debian's python3-scrapy (run with /usr/bin/python3).
#
#   bench/collect/against_scrapy.py [--collector build/bin/tarvic-collect] [--copies 10]
#       [--runs 3] [--cores 12,13 (or $TARVIC_BENCH_CORES)] [--server-cores 10,11]
#       [--corpus ../shared/corpus] [--nginx /usr/sbin/nginx] [--python /usr/bin/python3] [--keep]
#       [--baseline OTHER/tarvic-collect (run in turn as 'before')] [--no-scrapy]

import argparse
import os
import shutil
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

NGINX_CONF = """\
daemon off;
worker_processes {workers};
error_log {tmp}/error.log warn;
pid {tmp}/nginx.pid;
events {{ worker_connections 1024; }}
http {{
    log_format bench '$status $connection $body_bytes_sent $request_uri';
    access_log {tmp}/access.log bench;
    types {{ text/html html htm; }}
    default_type application/octet-stream;
    charset off;
    sendfile on;
    keepalive_timeout 60s;
    keepalive_requests 100000;
    client_body_temp_path {tmp}/body;
    proxy_temp_path {tmp}/proxy;
    fastcgi_temp_path {tmp}/fastcgi;
    uwsgi_temp_path {tmp}/uwsgi;
    scgi_temp_path {tmp}/scgi;
    server {{
        listen 127.0.0.1:{port};
        location / {{ return 404; }}
        location ~ ^/copy[0-9]+/([^/]+)$ {{ alias {corpus}/$1; }}
    }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_config(path, body):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(b'<?xml version="1.0" encoding="GB2312"?>\n' + body.encode("gbk"))


def prepare_station(path, urls):
    """A program directory as tests/collection/stationfixture.h writes it."""
    os.makedirs(os.path.join(path, "data"))
    write_config(os.path.join(path, "config/global.xml"),
                 '<config><global show_result="false" savehtml="false"/><usekeyword value="false"/>'
                 '<database server="" dbname="" username="" password="" selectdb="access" '
                 'accserver="data/station.db"/></config>')
    write_config(os.path.join(path, "config/replace.xml"), "<config></config>")
    write_config(os.path.join(path, "config/keyword.xml"), "<config></config>")
    pages = "".join(f'<node1 name="语料{i}" data="yes" value={quoteattr(url)} cycle="30" lasttime="" editor="编辑"/>'
                    for i, url in enumerate(urls))
    write_config(os.path.join(path, "config/task.xml"),
                 f'<config name="所有监控页面"><node0 name="语料" data="no">{pages}</node0></config>')


def count_rows(database, table):
    with sqlite3.connect(database) as db:
        return db.execute(f"SELECT count(*) FROM {table}").fetchone()[0]


def timed(command, cores, env, stdout, stderr):
    """Runs command on the cores; wall and CPU seconds (user + sys) and the exit code."""
    started = time.monotonic()
    child = subprocess.Popen(["taskset", "-c", cores] + command, env=env, stdout=stdout, stderr=stderr)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    child.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, child.returncode


class AccessLog:
    def __init__(self, path):
        self.path = path
        self.offset = 0

    def since_last(self):
        """What nginx served since the previous call: requests, 200s, distinct paths, connections."""
        time.sleep(0.2)  # a log line is written just after the last byte went out
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            lines = log.read().decode().splitlines()
            self.offset = log.tell()
        fields = [line.split(" ", 3) for line in lines]
        return {"requests": len(fields), "ok": sum(f[0] == "200" for f in fields),
                "paths": len({f[3] for f in fields}), "connections": len({f[1] for f in fields}),
                "mib": sum(int(f[2]) for f in fields) / 2**20}


def main():
    parser = argparse.ArgumentParser(description="tarvic-collect against Scrapy on the corpus served by nginx.")
    parser.add_argument("--collector", default=os.path.join(ROOT, "build/bin/tarvic-collect"))
    parser.add_argument("--corpus", default=os.path.join(ROOT, "../shared/corpus"))
    parser.add_argument("--copies", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default=os.environ.get("TARVIC_BENCH_CORES", "12,13"))
    parser.add_argument("--server-cores", default="10,11")
    parser.add_argument("--nginx", default="/usr/sbin/nginx")
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--keep", action="store_true", help="keep the stations, databases and logs")
    parser.add_argument("--baseline", help="another build of the collector, run in turn as side 'before'")
    parser.add_argument("--no-scrapy", action="store_true", help="time the collector builds only")
    options = parser.parse_args()

    corpus = os.path.realpath(options.corpus)
    files = sorted(name for name in os.listdir(corpus) if name.endswith((".html", ".htm")))
    for name in files:  # the page cache holds the corpus before the first run
        with open(os.path.join(corpus, name), "rb") as page:
            page.read()
    tmp = tempfile.mkdtemp(prefix="against-scrapy-")
    os.chmod(tmp, 0o755)  # nginx's workers run as another user
    port = free_port()
    urls = [f"http://127.0.0.1:{port}/copy{c}/{name}" for name in files for c in range(options.copies)]
    with open(os.path.join(tmp, "urls.txt"), "w", encoding="utf-8") as file:
        file.write("\n".join(urls) + "\n")
    with open(os.path.join(tmp, "nginx.conf"), "w") as file:
        file.write(NGINX_CONF.format(workers=len(options.server_cores.split(",")), tmp=tmp, port=port, corpus=corpus))
    env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=tmp)
    nginx = subprocess.Popen(["taskset", "-c", options.server_cores, options.nginx, "-p", tmp, "-c", tmp + "/nginx.conf"])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    log = AccessLog(os.path.join(tmp, "access.log"))
    print(f"{len(urls)} pages ({len(files)} files x {options.copies} copies) on 127.0.0.1:{port}, "
          f"measured on cores {options.cores}, nginx on {options.server_cores}")
    print(f"collector: {options.collector}")

    collectors = {"ours": options.collector}
    if options.baseline:
        collectors["before"] = options.baseline
    sides = list(collectors) + ([] if options.no_scrapy else ["scrapy"])
    figures = {side: [] for side in sides}
    try:
        for run in range(1, options.runs + 1):
            for side in sides:
                work = os.path.join(tmp, f"{side}{run}")
                if side in collectors:
                    prepare_station(work, urls)
                    command = [collectors[side], "--dir", work, "--once", "--pause-ms", "0"]
                else:
                    os.makedirs(work)
                    command = [options.python, os.path.join(HERE, "scrapy_job.py"),
                               "--urls", os.path.join(tmp, "urls.txt"), "--db", os.path.join(work, "links.db")]
                with open(os.path.join(work, "stdout.txt"), "wb") as out, \
                        open(os.path.join(work, "stderr.txt"), "wb") as err:
                    wall, cpu, code = timed(command, options.cores, env, out, err)
                served = log.since_last()
                if code != 0:
                    sys.exit(f"{side} run {run} ended with exit code {code}; see {work}/stderr.txt")
                if side in collectors:
                    rows = count_rows(os.path.join(work, "data/station.db"), "contents")
                    with open(os.path.join(work, "stderr.txt"), encoding="utf-8", errors="replace") as err:
                        note = err.read().strip().splitlines()[-1]
                else:
                    rows = count_rows(os.path.join(work, "links.db"), "links")
                    with open(os.path.join(work, "stdout.txt"), encoding="utf-8") as out:
                        note = out.read().strip().splitlines()[-1]
                figures[side].append((wall, cpu))
                print(f"{side:6} run {run}: wall {wall:6.2f} s, cpu {cpu:6.2f} s, {rows:6} rows; nginx: "
                      f"{served['requests']} requests, {served['ok']} x 200, {served['paths']} paths, "
                      f"{served['connections']} connections, {served['mib']:.1f} MiB\n               {note}")
    finally:
        nginx.terminate()
        nginx.wait()

    median = {side: (statistics.median(w for w, _ in runs), statistics.median(c for _, c in runs))
              for side, runs in figures.items()}
    for side, (wall, cpu) in median.items():
        print(f"median {side:6}: wall {wall:6.2f} s, cpu {cpu:6.2f} s")
    for other in ("before", "scrapy"):
        if other in median:
            print(f"{other}/ours: wall {median[other][0] / median['ours'][0]:.2f}x, "
                  f"cpu {median[other][1] / median['ours'][1]:.2f}x")
    if options.keep:
        print(f"stations, databases and logs kept in {tmp}")
    else:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
