# Builds the labelled headline pairs of tests/story/headlinepairs.tsv from the headlines of the
# shared corpus (anchors of list pages, <title> and <h1> of article pages). Deterministic. Run in
# this folder: python3 extractheadlines.py (writes heads.tsv here, not kept) and
# python3 makepairs.py ../../tests/story/headlinepairs.tsv. handmade.txt holds look-alikes written
# by hand; relabel.txt the pairs of one page read one by one and found to be one story.
import re, random, subprocess, sys
random.seed(7)
rows = [l.rstrip('\n').split('\t') for l in open('heads.tsv', encoding='utf-8')]
def cjk(s): return len(re.findall(r'[\u4e00-\u9fff]', s))
pool = []
seen = set()
for f, kind, s in rows:
    if kind != 'a': continue
    if not (12 <= len(s) <= 40) or cjk(s) < 0.6 * len(s): continue
    if s in seen: continue
    if re.search(r'(登录|注册|更多|下载|版权|客户端|专题|首页|关于我们)', s): continue
    seen.add(s); pool.append((f, s))
random.shuffle(pool)
heads = [s for f, s in pool]
out = []
def add(kind, same, a, b):
    if a != b: out.append((kind, '1' if same else '0', a, b))
def take(pred, n, fn):
    got = 0
    for h in heads:
        if got >= n: break
        if not pred(h): continue
        r = fn(h)
        if r and r != h:
            yield h, r; got += 1
def s2t(texts):
    p = subprocess.run(['opencc', '-c', 's2t.json'], input='\n'.join(texts), capture_output=True, text=True)
    return p.stdout.split('\n')
used = set()
def fresh(n, pred=lambda h: True):
    r = []
    for h in heads:
        if len(r) >= n: break
        if h in used or not pred(h): continue
        used.add(h); r.append(h)
    return r
# --- same story
for f, kind, s in rows:
    if kind == 'title':
        h1 = [x[2] for x in rows if x[0] == f and x[1] == 'h1' and x[2]]
        for h in h1[:1]:
            if h != s and cjk(h) >= 6 and h in s: add('suffix-real', True, s, h)
suffixes = ['_新浪新闻', '_网易新闻', '-人民网', ' - 中国政府网', '|凤凰网', '_腾讯新闻', '--新华网', '_手机搜狐网', '-中国新闻网', '_澎湃新闻-The Paper']
for h in fresh(25): add('suffix', True, h, h + random.choice(suffixes))
tags = ['【转载】{}', '[视频]{}', '{}（图）', '【独家】{}', '【快讯】{}', '{}【组图】', '[转帖]{}']
for h in fresh(25): add('tag', True, random.choice(tags).format(h), h)
sources = ['新华社：{}', '央视快讯|{}', '新华社北京12月1日电 {}', '人民日报：{}', '中新网：{}', '央视新闻：{}', '转：{}', '据新华社消息，{}']
for h in fresh(25): add('source', True, random.choice(sources).format(h), h)
hs = fresh(30)
for h, t in zip(hs, s2t(hs)):
    if t and t != h: add('traditional', True, t, h + random.choice(['', '_新浪新闻']))
for h in fresh(30, lambda h: len(h) >= 16):
    k = max(10, int(len(h) * random.uniform(0.55, 0.85)))
    add('cut', True, h[:k] + random.choice(['…', '...', '……']), h)
def widen(s): return ''.join(chr(ord(c) + 0xFEE0) if '!' <= c <= '~' else c for c in s)
def punct(h):
    h2 = h.replace('，', ' ').replace('：', ':').replace('“', '"').replace('”', '"').replace('？', '?').replace('！', '!')
    if h2 == h: h2 = widen(h) if re.search(r'[0-9A-Za-z]', h) else h.replace(' ', '，') if ' ' in h else h + '！'
    return h2
for h in fresh(25): add('punctuation', True, h, punct(h))
syn = [('发布', '公布'), ('召开', '举行'), ('表示', '称'), ('的', ''), ('了', ''), ('将', '将会'), ('今日', '今天'),
       ('和', '与'), ('并', ''), ('正式', ''), ('首次', '首度'), ('日前', '近日'), ('，', '')]
def reword(h):
    for a, b in random.sample(syn, len(syn)):
        if a in h: return h.replace(a, b, 1)
    return None
n = 0
for h in heads:
    if n >= 25: break
    if h in used: continue
    r = reword(h)
    if r and r != h: used.add(h); add('reword', True, h, r); n += 1
# --- different stories
def bump(m):
    v = m.group(0)
    if '.' in v: return v[:-1] + str((int(v[-1]) + 3) % 10)
    return str(int(v) + random.choice([1, 2, 10]))
n = 0
for h in heads:
    if n >= 30: break
    if h in used or not re.search(r'\d', h): continue
    ms = list(re.finditer(r'\d+(\.\d+)?', h)); m = random.choice(ms)
    add('number', False, h, h[:m.start()] + bump(m) + h[m.end():]); used.add(h); n += 1
places = '北京 上海 天津 重庆 广州 深圳 杭州 南京 武汉 成都 西安 湖北 湖南 河南 河北 山东 山西 江苏 浙江 广东 四川 美国 日本 英国 法国 德国 俄罗斯 韩国 印度'.split()
n = 0
for h in heads:
    if n >= 30: break
    if h in used: continue
    ps = [p for p in places if p in h]
    if not ps: continue
    p = ps[0]; q = random.choice([x for x in places if x != p and x not in h])
    add('place', False, h, h.replace(p, q, 1)); used.add(h); n += 1
orgs = [('华为', '小米'), ('阿里', '腾讯'), ('财政部', '商务部'), ('国务院', '全国人大'), ('苹果', '三星'), ('央行', '银保监会'),
        ('京东', '拼多多'), ('证监会', '银保监会'), ('教育部', '卫健委'), ('百度', '字节跳动'), ('公安部', '司法部'), ('网易', '搜狐'),
        ('中石油', '中石化'), ('工商银行', '建设银行'), ('清华', '北大'), ('外交部', '国防部'), ('恒大', '万科'), ('微博', '微信')]
n = 0
for h in heads:
    if n >= 30: break
    if h in used: continue
    for a, b in orgs:
        if a in h: add('organisation', False, h, h.replace(a, b, 1)); used.add(h); n += 1; break
        if b in h: add('organisation', False, h, h.replace(b, a, 1)); used.add(h); n += 1; break
months = re.compile(r'(\d{1,2})月(\d{1,2})日|(\d{1,2})月')
n = 0
for h in heads:
    if n >= 25: break
    if h in used or not months.search(h): continue
    m = months.search(h)
    if m.group(1): r = h[:m.start()] + f'{m.group(1)}月{int(m.group(2)) % 28 + 1}日' + h[m.end():]
    else: r = h[:m.start()] + f'{int(m.group(3)) % 12 + 1}月' + h[m.end():]
    add('date', False, h, r); used.add(h); n += 1
for a, b in [(l.split('|')[0], l.split('|')[1]) for l in open('handmade.txt', encoding='utf-8').read().split('\n') if '|' in l]:
    kind, a = a.split(':', 1)
    add(kind, False, a, b)
# same list page, sharing 40 % or more of their characters
bypage = {}
for f, s in pool: bypage.setdefault(f, []).append(s)
def overlap(a, b):
    A, B = set(a), set(b)
    return len(A & B) / min(len(A), len(B))
n = 0
cand = []
for f, hs in bypage.items():
    for i in range(len(hs)):
        for j in range(i + 1, len(hs)):
            if overlap(hs[i], hs[j]) >= 0.4: cand.append((hs[i], hs[j]))
random.shuffle(cand)
# read one by one: pairs of one page that are one story told twice
relabel = set(l for l in open('relabel.txt', encoding='utf-8').read().split('\n') if l)
for a, b in cand[:45]:
    if a in relabel or b in relabel: add('reprint-real', True, a, b)
    else: add('page', False, a, b)
for i in range(25):
    a, b = random.sample(heads, 2); add('random', False, a, b)
with open(sys.argv[1], 'w', encoding='utf-8') as w:
    w.write('# kind\tsame story (1) or not (0)\theadline\theadline\n')
    for r in out: w.write('\t'.join(r) + '\n')
from collections import Counter
print(len(out), Counter((k, s) for k, s, a, b in out))
