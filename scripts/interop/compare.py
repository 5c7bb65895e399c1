#!/usr/bin/python3
"""Helpers of interop-check.sh (standard library only).

  blocks DOC OUTDIR          the checked blocks of the interop document:
                             OUTDIR/files/NAME for "<!-- file NAME -->",
                             OUTDIR/checks/NN.sh and NN.meta for
                             "<!-- check NAME OUTPUT FORMAT [expect=TEXT] -->"
  mark-deleted REG N         flag record N (from 0) deleted, as a workstation
                             does before the register is packed
  forms REG                  how the register's empty fields are stored
  reference REG DUMP         the "tilorm-cli dump" lines as comparable rows
  rows FORMAT REG FILE       a tool's output as comparable rows; FORMAT is
                             csv, xlsx, ods, dbfdump, or lo-csv
                             and lo-ods (the dBase import's "NAME,C,40" headers)

Comparable rows: the register's field names, then one line per coupon, values
TAB-separated. Texts lose trailing blanks; numbers are written in their
shortest form, an empty number as 0 (as the program reads it); dates as
dd.mm.yyyy, an empty date as nothing. Whatever is not a plain value (a date
like 0000/00/00, a NUL character, a number that does not parse) is kept
visibly with a leading "?" or as \\xNN, so that it shows in the comparison.
"""
import csv
import datetime
import json
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

DELETED = 0x2A
NULL_DATE = 0x14


# ---- the register file ----------------------------------------------------

def read_layout(path):
    """(record count, header length, record length, [(name, type, width, decimals, offset)])."""
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 32:
        raise SystemExit(f'{path}: не файл dBASE')
    count, header_length, record_length = struct.unpack('<IHH', data[4:12])
    fields, offset = [], 1
    for pos in range(32, header_length - 1, 32):
        d = data[pos:pos + 32]
        if len(d) < 32 or d[0] == 0x0D:
            break
        name = d[:11].split(b'\0')[0].decode('ascii')
        fields.append((name, chr(d[11]), d[16], d[17], offset))
        offset += d[16]
    return count, header_length, record_length, fields, data


def mark_deleted(path, number):
    _, header_length, record_length, _, _ = read_layout(path)
    with open(path, 'r+b') as f:
        f.seek(header_length + number * record_length)
        f.write(bytes([DELETED]))


def forms(path):
    """Counts of the byte forms of empty fields: what the readers must cope with."""
    count, header_length, record_length, fields, data = read_layout(path)
    seen = {'nul-number': 0, 'nul-date': 0, 'x14-date': 0, 'nul-text': 0, 'deleted': 0}
    for r in range(count):
        rec = data[header_length + r * record_length:header_length + (r + 1) * record_length]
        if rec[:1] == bytes([DELETED]):
            seen['deleted'] += 1
        for _, kind, width, _, off in fields:
            v = rec[off:off + width]
            if v == b'\0' * width:
                key = {'N': 'nul-number', 'D': 'nul-date', 'C': 'nul-text'}.get(kind)
                if key:
                    seen[key] += 1
            elif kind == 'D' and v == bytes([NULL_DATE]) * width:
                seen['x14-date'] += 1
    return seen


# ---- normal form ----------------------------------------------------------

def escape(text):
    out = []
    for ch in text:
        if ch == '\\':
            out.append('\\\\')
        elif ord(ch) < 0x20 or ch == '\x7f' or ch == '\ufffd':
            out.append('\\x%02x' % ord(ch) if ord(ch) < 0x100 else '\\u%04x' % ord(ch))
        else:
            out.append(ch)
    return ''.join(out)


def norm_text(v):
    if v is None:
        return ''
    return escape(str(v).rstrip(' '))


def norm_number(v, decimals):
    if v is None:
        return '0'
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        x = float(v)
    else:
        s = str(v).strip()
        if s == '':
            return '0'
        try:
            x = float(s.replace(',', '.'))
        except ValueError:
            return '?' + escape(s)
    if decimals == 0:
        if x != int(x):
            return '?' + repr(x)
        return str(int(x))
    r = repr(x)
    return r[:-2] if r.endswith('.0') else r


DATE_FORMS = [
    (re.compile(r'^(\d{4})[-/]?(\d{2})[-/]?(\d{2})$'), ('y', 'm', 'd')),
    (re.compile(r'^(\d{1,2})\.(\d{1,2})\.(\d{4})$'), ('d', 'm', 'y')),
    (re.compile(r'^(\d{1,2})/(\d{1,2})/(\d{4})$'), ('m', 'd', 'y')),
]


def norm_date(v):
    if v is None:
        return ''
    if isinstance(v, (datetime.date, datetime.datetime)):
        return v.strftime('%d.%m.%Y')
    s = str(v).strip()
    if s == '':
        return ''
    for pattern, order in DATE_FORMS:
        m = pattern.match(s)
        if m:
            parts = dict(zip(order, (int(g) for g in m.groups())))
            try:
                d = datetime.date(parts['y'], parts['m'], parts['d'])
            except ValueError:
                break
            return d.strftime('%d.%m.%Y')
    return '?' + escape(s)


def normalise(fields, names, rows):
    """Header line and value lines; `names` and `rows` are what the tool gave."""
    by_name = {f[0]: f for f in fields}
    lines = ['\t'.join(escape(n) for n in names)]
    for row in rows:
        values = []
        for i, name in enumerate(names):
            v = row[i] if i < len(row) else None
            f = by_name.get(name)
            if f is None or f[1] == 'C':
                values.append(norm_text(v))
            elif f[1] == 'N':
                values.append(norm_number(v, f[3]))
            elif f[1] == 'D':
                values.append(norm_date(v))
            else:
                values.append(norm_text(v))
        if len(row) > len(names):
            values.append('?extra:' + escape(repr(list(row[len(names):]))))
        lines.append('\t'.join(values))
    return lines


# ---- readers --------------------------------------------------------------

def reference_rows(fields, dump_path):
    names = [f[0] for f in fields]
    rows = []
    with open(dump_path, encoding='utf-8') as f:
        for line in f:
            if line.strip():
                obj = json.loads(line)
                rows.append([obj.get(n) for n in names])
    return names, rows


def csv_rows(path, delimiter, strip_type_suffix):
    with open(path, encoding='utf-8-sig', newline='') as f:
        table = [r for r in csv.reader(f, delimiter=delimiter) if r]
    if not table:
        return [], []
    names = table[0]
    if strip_type_suffix:
        # The dBase import names its columns "NAME,C,40".
        names = [n.split(',')[0] for n in names]
    return names, table[1:]


def column_index(ref):
    letters = re.match(r'[A-Z]+', ref).group(0)
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1


def xlsx_rows(path, fields):
    ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
    with zipfile.ZipFile(path) as z:
        shared = []
        if 'xl/sharedStrings.xml' in z.namelist():
            for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
                shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
        sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
    grid = []
    for row in sheet.iter('{%s}row' % ns['m']):
        cells = {}
        for c in row.findall('m:c', ns):
            t = c.get('t')
            v = c.find('m:v', ns)
            if t == 's':
                cells[column_index(c.get('r'))] = shared[int(v.text)]
            elif t == 'inlineStr':
                cells[column_index(c.get('r'))] = ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m']))
            elif v is not None:
                cells[column_index(c.get('r'))] = v.text
        width = max(cells) + 1 if cells else 0
        grid.append([cells.get(i) for i in range(width)])
    if not grid:
        return [], []
    names = [n or '' for n in grid[0]]
    kinds = {f[0]: f[1] for f in fields}
    epoch = datetime.date(1899, 12, 30)
    rows = []
    for r in grid[1:]:
        out = []
        for i, v in enumerate(r):
            name = names[i] if i < len(names) else ''
            if v is not None and kinds.get(name) == 'D':
                try:
                    v = epoch + datetime.timedelta(days=int(float(v)))
                except ValueError:
                    pass
            out.append(v)
        rows.append(out)
    return names, rows


def ods_rows(path):
    office = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'
    table = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'
    text = 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read('content.xml'))
    sheet = next(root.iter('{%s}table' % table))
    grid = []
    for row in sheet.iter('{%s}table-row' % table):
        cells = []
        for c in row:
            if c.tag not in ('{%s}table-cell' % table, '{%s}covered-table-cell' % table):
                continue
            kind = c.get('{%s}value-type' % office)
            if kind == 'date':
                v = c.get('{%s}date-value' % office)
            elif kind in ('float', 'percentage', 'currency'):
                v = c.get('{%s}value' % office)
            elif kind is None:
                v = None
            else:
                v = '\n'.join(''.join(p.itertext()) for p in c.findall('{%s}p' % text))
            cells.extend([v] * int(c.get('{%s}number-columns-repeated' % table, '1')))
        while cells and cells[-1] is None:
            cells.pop()
        repeat = int(row.get('{%s}number-rows-repeated' % table, '1'))
        if cells:
            grid.extend([cells] * repeat)
    if not grid:
        return [], []
    return [n or '' for n in grid[0]], grid[1:]


def dbfdump_rows(path):
    """The multiline form: "Record: N", then "NAME: value" lines."""
    names, rows, current = [], [], None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('Record: '):
                current = []
                rows.append(current)
            elif current is not None and ':' in line:
                name, _, value = line.partition(':')
                value = value[1:] if value.startswith(' ') else value
                if len(rows) == 1:
                    names.append(name)
                current.append(value)
    return names, rows


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    cmd = argv[1]
    if cmd == 'blocks':
        extract_blocks(argv[2], argv[3])
    elif cmd == 'mark-deleted':
        mark_deleted(argv[2], int(argv[3]))
    elif cmd == 'forms':
        print(' '.join(f'{k}={v}' for k, v in forms(argv[2]).items()))
    elif cmd == 'reference':
        fields = read_layout(argv[2])[3]
        print('\n'.join(normalise(fields, *reference_rows(fields, argv[3]))))
    elif cmd == 'rows':
        fmt, reg, path = argv[2], argv[3], argv[4]
        fields = read_layout(reg)[3]
        if fmt == 'csv':
            names, rows = csv_rows(path, ',', False)
        elif fmt == 'lo-csv':
            names, rows = csv_rows(path, '\t', True)
        elif fmt == 'xlsx':
            names, rows = xlsx_rows(path, fields)
        elif fmt in ('ods', 'lo-ods'):
            names, rows = ods_rows(path)
            if fmt == 'lo-ods':
                names = [n.split(',')[0] for n in names]
        elif fmt == 'dbfdump':
            names, rows = dbfdump_rows(path)
        else:
            raise SystemExit(f'неизвестный формат {fmt}')
        print('\n'.join(normalise(fields, names, rows)))
    else:
        raise SystemExit(__doc__)


# ---- the document's checked blocks ----------------------------------------

MARK = re.compile(r'^<!--\s*(check|file)\s+(.*?)\s*-->\s*$')


def extract_blocks(doc, outdir):
    import os
    os.makedirs(os.path.join(outdir, 'files'), exist_ok=True)
    os.makedirs(os.path.join(outdir, 'checks'), exist_ok=True)
    with open(doc, encoding='utf-8') as f:
        lines = f.read().split('\n')
    i, n = 0, 0
    while i < len(lines):
        m = MARK.match(lines[i])
        i += 1
        if not m:
            continue
        while i < len(lines) and not lines[i].startswith('```'):
            i += 1
        start = i + 1
        end = start
        while end < len(lines) and not lines[end].startswith('```'):
            end += 1
        if end >= len(lines):
            raise SystemExit(f'{doc}: блок после "{m.group(0)}" не закрыт')
        body = '\n'.join(lines[start:end]) + '\n'
        i = end + 1
        if m.group(1) == 'file':
            with open(os.path.join(outdir, 'files', m.group(2)), 'w', encoding='utf-8') as out:
                out.write(body)
        else:
            n += 1
            words = m.group(2).split(None, 3)
            if len(words) < 3:
                raise SystemExit(f'{doc}: в "{m.group(0)}" нужны ИМЯ ВЫХОД ФОРМАТ')
            expect = ''
            if len(words) == 4:
                if not words[3].startswith('expect='):
                    raise SystemExit(f'{doc}: непонятно "{words[3]}"')
                expect = words[3][len('expect='):]
            base = os.path.join(outdir, 'checks', '%02d' % n)
            with open(base + '.sh', 'w', encoding='utf-8') as out:
                out.write(body)
            with open(base + '.meta', 'w', encoding='utf-8') as out:
                out.write('\n'.join([words[0], words[1], words[2], expect]) + '\n')


if __name__ == '__main__':
    main(sys.argv)
