"""Reads back an export workbook with openpyxl and prints what the tests check, as JSON."""
import datetime
import json
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "rows": [], "header": [], "formats": [], "source": None}
data = wb["DONNEES"]
for row in data.iter_rows():
    values = []
    formats = []
    for cell in row:
        v = cell.value
        if isinstance(v, datetime.datetime):
            v = {"datetime": v.isoformat(sep=" ")}
        values.append(v)
        formats.append(cell.number_format)
    out["rows"].append(values)
    out["formats"].append(formats)
for cell in next(data.iter_rows(max_row=1)):
    b = cell.border
    out["header"].append({
        "bold": bool(cell.font.b),
        "borders": [b.left.style, b.right.style, b.top.style, b.bottom.style],
        "horizontal": cell.alignment.horizontal,
        "vertical": cell.alignment.vertical,
    })
out["source"] = wb["SOURCE"]["A1"].value
print(json.dumps(out))
