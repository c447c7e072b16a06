# Lists the headlines of the shared corpus pages (anchors, <title>, <h1>) into heads.tsv.
import re, html, os, glob, codecs
out = []
def dec(b):
    for enc in ('utf-8','gb18030'):
        try: return b.decode(enc)
        except: pass
    return b.decode('utf-8','ignore')
for d in ('/work/shared/corpus','/work/shared/articles-zh'):
    for f in sorted(glob.glob(d+'/*.html')):
        t = dec(open(f,'rb').read())
        for m in re.finditer(r'<a\b[^>]*>(.*?)</a>', t, re.S|re.I):
            s = html.unescape(re.sub(r'<[^>]+>','',m.group(1))).strip()
            s = re.sub(r'\s+',' ',s)
            if 10 <= len(s) <= 60 and re.search(r'[\u4e00-\u9fff]{6}', s):
                out.append((os.path.basename(f), 'a', s))
        for m in re.finditer(r'<title>(.*?)</title>', t, re.S|re.I):
            s = re.sub(r'\s+',' ',html.unescape(m.group(1))).strip()
            out.append((os.path.basename(f), 'title', s))
        for m in re.finditer(r'<h1[^>]*>(.*?)</h1>', t, re.S|re.I):
            s = re.sub(r'\s+',' ',html.unescape(re.sub(r'<[^>]+>','',m.group(1)))).strip()
            out.append((os.path.basename(f), 'h1', s))
with open('heads.tsv','w') as w:
    for r in out: w.write('\t'.join(r)+'\n')
print(len(out))
