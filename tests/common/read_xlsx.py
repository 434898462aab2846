#!/usr/bin/env python3
"""Prints a workbook as JSON for the tests: every cell with its type, value
and number format, the sheet's title, frozen panes, autofilter, column widths,
the header's bold flags, and how many formula elements the sheet XML holds."""
import datetime
import json
import re
import sys
import zipfile

import openpyxl


XSTRING = re.compile(r"_x([0-9A-Fa-f]{4})_")


def value(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    if isinstance(v, str):
        # Characters XML cannot carry are written as _xHHHH_ (and "_" before
        # such a sequence as _x005F_); Excel and Calc decode them on reading.
        return XSTRING.sub(lambda m: chr(int(m.group(1), 16)), v)
    return v


def main(path):
    book = openpyxl.load_workbook(path)
    ws = book.worksheets[0]
    rows = []
    for row in ws.iter_rows():
        rows.append([{"t": c.data_type, "v": value(c.value), "f": c.number_format} for c in row])
    widths = {}
    for letter, dim in ws.column_dimensions.items():
        widths[letter] = dim.width
    with zipfile.ZipFile(path) as z:
        formulas = sum(len(re.findall(rb"<f[ >]", z.read(n)))
                       for n in z.namelist() if n.startswith("xl/worksheets/"))
    print(json.dumps({
        "sheets": book.sheetnames,
        "title": ws.title,
        "freeze": ws.freeze_panes,
        "filter": ws.auto_filter.ref,
        "widths": widths,
        "bold": [bool(c.font and c.font.b) for c in ws[1]] if ws.max_row >= 1 else [],
        "rows": rows,
        "formulas": formulas,
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
