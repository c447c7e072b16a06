#!/usr/bin/env python3
"""Prints the visible text of a saved page, one numbered line per block, for writing labels by
hand:  pagetext.py page.html            numbered lines
       pagetext.py page.html A B [-x N]  lines A..B (inclusive) without the numbers, leaving out lines N
The text is what a reader sees: scripts, styles and <noscript> left out, white space collapsed."""
import html.parser, re, sys

BLOCK = set('p div br li ul ol h1 h2 h3 h4 h5 h6 tr table section article header footer '
            'blockquote pre dd dt dl figure figcaption title td th'.split())
SKIP = {'script', 'style', 'noscript', 'template', 'svg'}


def charset(raw):
    m = re.search(rb'charset=["\']?([-\w]+)', raw[:4096], re.I)
    name = m.group(1).decode().lower() if m else 'utf-8'
    if name in ('gb2312', 'gbk'):
        name = 'gb18030'
    return name


class Dump(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lines, self.cur, self.skip = [], [], 0

    def flush(self):
        text = re.sub(r'\s+', ' ', ''.join(self.cur)).strip()
        if text:
            self.lines.append(text)
        self.cur = []

    def handle_starttag(self, tag, attrs):
        if tag in SKIP:
            self.skip += 1
        elif tag in BLOCK:
            self.flush()
        elif tag == 'td' or tag == 'th':
            self.cur.append('\t')

    def handle_endtag(self, tag):
        if tag in SKIP:
            self.skip = max(0, self.skip - 1)
        elif tag in BLOCK:
            self.flush()

    def handle_data(self, data):
        if not self.skip:
            self.cur.append(data)


def lines(path):
    raw = open(path, 'rb').read()
    try:
        text = raw.decode(charset(raw))
    except (LookupError, UnicodeDecodeError):
        text = raw.decode('utf-8', 'replace')
    d = Dump()
    d.feed(text)
    d.flush()
    return d.lines


if __name__ == '__main__':
    all_lines = lines(sys.argv[1])
    if len(sys.argv) >= 4:
        a, b = int(sys.argv[2]), int(sys.argv[3])
        skip = {int(x) for x in sys.argv[5:]} if len(sys.argv) > 4 and sys.argv[4] == '-x' else set()
        print('\n'.join(l for i, l in enumerate(all_lines) if a <= i <= b and i not in skip))
    else:
        for i, l in enumerate(all_lines):
            print(f'{i}\t{l}')
