# Prints each row of the first sheet of an .xlsx workbook as a JSON list of its cells' texts.
import json
import sys
import xml.etree.ElementTree as ET
import zipfile

M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
book = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in book.namelist():
    for si in ET.fromstring(book.read('xl/sharedStrings.xml')).iter(M + 'si'):
        shared.append(''.join(t.text or '' for t in si.iter(M + 't')))
sheet = ET.fromstring(book.read('xl/worksheets/sheet1.xml'))
for row in sheet.iter(M + 'row'):
    cells = []
    for c in row.findall(M + 'c'):
        if c.get('t') == 's':
            cells.append(shared[int(c.find(M + 'v').text)])
        else:
            cells.append(''.join(t.text or '' for t in c.iter(M + 't')))
    sys.stdout.buffer.write(json.dumps(cells, ensure_ascii=False).encode('utf-8') + b'\n')
