#!/usr/bin/python3
"""Reads the chart sheet "GRAPHIQUES" of an analysis workbook with openpyxl and checks it: its
monthly table against the workbook's own trial balance and key figures, and, when the FEC is
given, month by month against the FEC recomputed here; then its two charts and what they point
at. Prints OK, or the first mismatch; exit status 1 on mismatch.

Usage: check_charts.py WORKBOOK.xlsx [FEC.txt]
"""
import datetime
import os
import sys

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_workbook import SHEETS, amount, close, fail, read_fec  # noqa: E402

HEAD = ["Mois", "Charges (classe 6)", "Produits (classe 7)", "Trésorerie fin de mois (classe 5)"]


def read_table(ws):
    """The monthly rows, up to the first empty row."""
    rows = list(ws.iter_rows(values_only=True))
    if not rows or list(rows[0][:4]) != HEAD:
        fail("GRAPHIQUES en-tête", rows[0][:4] if rows else None, HEAD)
    table = []
    for k, r in enumerate(rows[1:], start=2):
        if r[0] is None:
            break
        # Months are dates, the first of the month, shown as mm/yyyy.
        cell = ws.cell(k, 1)
        if not isinstance(r[0], datetime.datetime) or r[0].day != 1 or \
                cell.number_format != "mm/yyyy":
            fail(f"GRAPHIQUES!A{k}", (r[0], cell.number_format), "premier du mois, mm/yyyy")
        table.append((f"{r[0].year:04d}/{r[0].month:02d}",) + tuple(r[1:4]))
    return table, rows


def month_number(label):
    year, month = label.split("/")
    return int(year) * 12 + int(month) - 1


def check_months_follow(table):
    for before, after in zip(table, table[1:]):
        if month_number(after[0]) != month_number(before[0]) + 1:
            fail("mois consécutifs", (before[0], after[0]), "le mois suivant")


def check_against_balance(wb, table, undated):
    """The table's sums, with what undated lines add, meet the trial balance's class totals and
    the key figures."""
    balance = list(wb["Balance générale"].iter_rows(min_row=2, values_only=True))
    by_class = {k: sum(r[4] or 0 for r in balance if str(r[0]).startswith(k)) for k in "567"}
    charges = sum(r[1] for r in table) + undated["6"]
    produits = sum(r[2] for r in table) - undated["7"]
    cash = (table[-1][3] if table else 0) + undated["5"]
    for what, got, expected in [("charges / balance classe 6", charges, by_class["6"]),
                                ("produits / balance classe 7", produits, -by_class["7"]),
                                ("trésorerie finale / balance classe 5", cash, by_class["5"])]:
        if not close(got, expected):
            fail(what, got, expected)
    key = wb["Chiffres clefs"]
    if not close(charges, key["B11"].value) or not close(produits, key["B12"].value):
        fail("Chiffres clefs Charges / Produits", (charges, produits),
             (key["B11"].value, key["B12"].value))


def check_against_fec(table, fec):
    """Returns the number of undated lines and their Solde by class."""
    months = {}
    undated = {"count": 0, "5": 0.0, "6": 0.0, "7": 0.0}
    for r in read_fec(fec):
        date = r["EcritureDate"]
        d, c = amount(r["Debit"]), amount(r["Credit"])
        k = r["CompteNum"][:1]
        if date == "":
            undated["count"] += 1
            if k in "567" and k and d is not None and c is not None:
                undated[k] += d - c
            continue
        m = months.setdefault(f"{date[:4]}/{date[4:6]}", [0.0, 0.0, 0.0])
        if d is None or c is None:
            continue
        if k == "6":
            m[0] += d - c
        elif k == "7":
            m[1] += c - d
        elif k == "5":
            m[2] += d - c
    labels = sorted(months)
    if labels and (table[0][0], table[-1][0]) != (labels[0], labels[-1]):
        fail("période", (table[0][0], table[-1][0]), (labels[0], labels[-1]))
    cash = 0.0
    for label, charges, produits, tresorerie in table:
        m = months.get(label, [0.0, 0.0, 0.0])
        cash += m[2]
        if not (close(charges, m[0]) and close(produits, m[1]) and close(tresorerie, cash)):
            fail("mois " + label, (charges, produits, tresorerie), (m[0], m[1], cash))
    return undated


def ref(f):
    return f.replace("'", "")


def span(col, last):
    """A column of the table as a chart refers to it; one month is a single cell."""
    if last == 2:
        return f"GRAPHIQUES!${col}$2"
    return f"GRAPHIQUES!${col}$2:${col}${last}"


def check_charts(ws, table):
    charts = ws._charts
    if not table:
        if charts:
            fail("graphiques sans mois daté", len(charts), 0)
        return
    if len(charts) != 2:
        fail("nombre de graphiques", len(charts), 2)
    last = len(table) + 1
    bars, line = charts
    if bars.tagname != "barChart" or bars.type != "col" or len(bars.series) != 2:
        fail("graphique 1", (bars.tagname, getattr(bars, "type", None), len(bars.series)),
             ("barChart", "col", 2))
    if line.tagname != "lineChart" or len(line.series) != 1:
        fail("graphique 2", (line.tagname, len(line.series)), ("lineChart", 1))
    for s, col in zip(list(bars.series) + list(line.series), "BCD"):
        values = ref(s.val.numRef.f)
        categories = ref(s.cat.numRef.f)
        name = ref(s.tx.strRef.f)
        expected = (span(col, last), span("A", last), f"GRAPHIQUES!${col}$1")
        if (values, categories, name) != expected:
            fail("séries", (values, categories, name), expected)


def main():
    book = sys.argv[1]
    wb = openpyxl.load_workbook(book)
    if wb.sheetnames != SHEETS + ["GRAPHIQUES"]:
        fail("feuilles", wb.sheetnames, SHEETS + ["GRAPHIQUES"])
    for name in SHEETS:
        if wb[name]._charts:
            fail("graphique dans " + name, len(wb[name]._charts), 0)
    ws = wb["GRAPHIQUES"]
    table, rows = read_table(ws)
    check_months_follow(table)
    undated = {"count": 0, "5": 0.0, "6": 0.0, "7": 0.0}
    if len(sys.argv) > 2:
        undated = check_against_fec(table, sys.argv[2])
        notes = [r[0] for r in rows[len(table) + 1:] if r[0]]
        said = any(n.startswith(f"{undated['count']} lignes sans EcritureDate") for n in notes)
        if said != (undated["count"] > 0):
            fail("lignes sans date", notes, undated["count"])
    check_against_balance(wb, table, undated)
    check_charts(ws, table)
    print("OK")


if __name__ == "__main__":
    main()
