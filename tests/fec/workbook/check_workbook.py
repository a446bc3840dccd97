#!/usr/bin/python3
"""Reads an analysis workbook with openpyxl and checks it against the FEC it came from,
recomputed here independently. Prints OK, or the first mismatch; exit status 1 on mismatch.

Usage: check_workbook.py WORKBOOK.xlsx FEC.txt
"""
import math
import sys

import openpyxl

SHEETS = ["INFOS", "Balance générale", "Chiffres clefs", "Journaux", "Journaux Comptes",
          "615x > 500 €", "CA SANS TVA"]


def fail(what, got, expected):
    print(f"{what}: lu {got!r}, attendu {expected!r}")
    sys.exit(1)


def close(a, b):
    return abs((a or 0) - (b or 0)) <= 1e-6 * max(1.0, abs(a or 0), abs(b or 0))


def amount(s):
    s = s.strip().replace(",", ".")
    try:
        if not s or any(c not in "0123456789.+-" for c in s):
            return None
        return float(s)
    except ValueError:
        return None


def read_fec(path):
    data = open(path, "rb").read().decode("latin-1")
    lines = [l for l in data.replace("\r\n", "\n").replace("\r", "\n").split("\n")]
    header = lines[0].strip()
    sep = "\t" if header.startswith("JournalCode\tJournalLib") else "|"
    names = header.split(sep)
    rows = []
    for l in lines[1:]:
        if l == "":
            continue
        f = l.split(sep)
        rows.append({n: (f[i] if i < len(f) else "") for i, n in enumerate(names)})
    return rows


def main():
    book, fec = sys.argv[1], sys.argv[2]
    wb = openpyxl.load_workbook(book)
    # The seven sheets come first and unchanged; the chart sheet follows (check_charts.py).
    if wb.sheetnames != SHEETS + ["GRAPHIQUES"]:
        fail("feuilles", wb.sheetnames, SHEETS + ["GRAPHIQUES"])
    rows = read_fec(fec)
    for r in rows:
        r["d"], r["c"] = amount(r["Debit"]), amount(r["Credit"])
        r["s"] = None if r["d"] is None or r["c"] is None else r["d"] - r["c"]
        r["c2"], r["c3"] = int(r["CompteNum"][:2]), int(r["CompteNum"][:3])

    infos = wb["INFOS"]
    if not (infos["A1"].value or "").startswith("Orvane (ORV) v1.21beta du 29/12/2024"):
        fail("INFOS!A1", infos["A1"].value, "Orvane (ORV) v1.21beta du 29/12/2024 …")
    if not infos["A2"].hyperlink or not infos["A2"].value.startswith("Plus d'infos : "):
        fail("INFOS!A2", infos["A2"].value, "lien Plus d'infos")
    if infos["A2"].value != "Plus d'infos : " + infos["A2"].hyperlink.target:
        fail("INFOS!A2 cible", infos["A2"].hyperlink.target, infos["A2"].value)
    font = infos["A2"].font
    if font.u != "single" or not str(font.color.rgb).endswith("0000FF"):
        fail("police du lien", (font.u, font.color.rgb), ("single", "FF0000FF"))

    bal = list(wb["Balance générale"].iter_rows(values_only=True))
    if list(bal[0]) != ["CompteNum", "CompteLib", "Débit", "Crédit", "Solde"]:
        fail("Balance en-tête", bal[0], "")
    pairs = {}
    for r in rows:
        if r["CompteNum"] and r["CompteLib"]:
            p = pairs.setdefault((r["CompteNum"], r["CompteLib"]), [0.0, 0.0, 0.0])
            p[0] += r["d"] or 0
            p[1] += r["c"] or 0
            p[2] += r["s"] or 0
    expected = sorted(pairs.items())
    if len(bal) - 1 != len(expected):
        fail("Balance lignes", len(bal) - 1, len(expected))
    for got, ((num, lib), sums) in zip(bal[1:], expected):
        if got[0] != num or (got[1] or "") != lib or not all(
                close(g, e) for g, e in zip(got[2:], sums)):
            fail("Balance " + num, got, (num, lib, *sums))

    key = wb["Chiffres clefs"]
    S = lambda cond: sum(r["s"] for r in rows if r["s"] is not None and cond(r))
    produits = -S(lambda r: r["CompteNum"].startswith("7"))
    charges = S(lambda r: r["CompteNum"].startswith("6"))
    figures = {
        4: ("Chiffre d'affaires net", -S(lambda r: r["CompteNum"].startswith("70"))),
        5: ("Impôts (hors IS)", S(lambda r: r["c2"] == 63)),
        11: ("Charges", charges),
        12: ("Produits", produits),
        13: ("Résultat net comptable", produits - charges),
        15: ("Capitaux propres", -S(lambda r: 10 <= r["c2"] <= 14) + produits - charges),
    }
    if key["A1"].value != "INDICATEURS COMPTABLES CLEFS :" or key["A3"].value != "Indicateur":
        fail("Chiffres clefs en-tête", (key["A1"].value, key["A3"].value), "")
    for row, (label, value) in figures.items():
        if key.cell(row, 1).value != label or not close(key.cell(row, 2).value, value):
            fail(f"Chiffres clefs ligne {row}", (key.cell(row, 1).value, key.cell(row, 2).value),
                 (label, value))
    if not key["A17"].hyperlink:
        fail("Chiffres clefs A17", key["A17"].value, "lien")

    jx = list(wb["Journaux"].iter_rows(values_only=True))
    counted = sum(1 for r in rows if r["JournalCode"] and r["JournalLib"] and r["EcritureNum"])
    debit = sum(r["d"] or 0 for r in rows if r["JournalCode"] and r["JournalLib"])
    if jx[-1][0] != "Total" or jx[-1][2] != counted or not close(jx[-1][3], debit):
        fail("Journaux Total", jx[-1], ("Total", None, counted, debit))
    if len(jx) - 2 != len({(r["JournalCode"], r["JournalLib"]) for r in rows
                           if r["JournalCode"] and r["JournalLib"]}):
        fail("Journaux lignes", len(jx) - 2, "")

    cross = list(wb["Journaux Comptes"].iter_rows(values_only=True))
    grand = sum(1 for r in rows if r["JournalCode"] and r["EcritureNum"])
    codes = sorted({r["JournalCode"] for r in rows if r["JournalCode"]})
    if list(cross[0][1:]) != codes + ["Total"] or cross[1][0] != "Cpte3":
        fail("Journaux Comptes en-tête", cross[0], [None] + codes + ["Total"])
    if cross[-1][0] != "Total" or cross[-1][-1] != grand:
        fail("Journaux Comptes total", cross[-1][-1], grand)
    prefixes = sorted({r["c3"] for r in rows if r["JournalCode"]})
    if [r[0] for r in cross[2:-1]] != prefixes:
        fail("Journaux Comptes préfixes", [r[0] for r in cross[2:-1]], prefixes)

    big = sum(1 for r in rows if r["c3"] == 615 and r["s"] is not None and r["s"] >= 500)
    got = wb["615x > 500 €"].max_row - 1
    if got != big:
        fail("615x > 500 €", got, big)
    header = [c.value for c in wb["CA SANS TVA"][1]]
    if header[:3] != ["SIREN_FEC", "AAAAMM_FEC", "Version"] or header[39] != "NumJourSemValidDate":
        fail("CA SANS TVA en-tête", header, "")
    print("OK")


if __name__ == "__main__":
    main()
