#!/usr/bin/python3
"""The rules of FEC_CONTROLER written the straightforward way with pandas, as an auditor's script
would: the reference the benchmark compares Orvane's check with, rule count by rule count.

Usage: fec_check_pandas.py FILE [--start AAAAMMJJ]
Prints one line per rule: its code and its count (nothing for a rule that did not run).
Amounts are read exactly (Decimal, then whole millionths), as the check reads them."""
import argparse
import csv
import datetime as dt
import io
import os
import re
import sys
from decimal import Decimal

import pandas as pd

RULES = ["E01", "E02", "E03", "E04", "F01", "F02", "F03", "F04", "F05", "F06", "G01", "G02",
         "G03", "G04", "G05", "L01", "L02", "L03", "L04", "L05", "L06", "L07", "L08", "L09",
         "L10", "L11", "L12", "L13"]
COLS = ["JournalCode", "JournalLib", "EcritureNum", "EcritureDate", "CompteNum", "CompteLib",
        "CompAuxNum", "CompAuxLib", "PieceRef", "PieceDate", "EcritureLib", "Debit", "Credit",
        "Montant", "Sens", "EcritureLet", "DateLet", "ValidDate", "Montantdevise", "Idevise",
        "DateRglt", "ModeRglt", "NatOp", "IdClient"]
DATE_COLS = ["EcritureDate", "PieceDate", "DateLet", "ValidDate", "DateRglt"]
BLANKS = " \t\r\n\f\v"

DATE_RE = re.compile(r"^(?:([0-9]{8})|([0-9]{4})-([0-9]{2})-([0-9]{2})|([0-9]{2})/([0-9]{2})/([0-9]{4}))"
                     r"(?:[ T](?:[01][0-9]|2[0-3]):[0-5][0-9](?::[0-5][0-9](?:\.[0-9]+)?)?)?$")
AMOUNT_RE = re.compile(r"^([+-]?)([0-9]+)(?:([.,])([0-9]+))?(?:[eE]([+-]?[0-9]+))?([+-]?)$")


def fold(name):
    import unicodedata
    s = "".join(c for c in unicodedata.normalize("NFD", name) if not unicodedata.combining(c))
    return s.strip(" \t").lower()


def read_date(s):
    """(kind, day) for a trimmed, non-empty date: kind 0 bad, 1 AAAAMMJJ, 2 other form."""
    m = DATE_RE.match(s)
    if not m:
        return 0, None
    if m.group(1):
        y, mo, d = int(s[0:4]), int(s[4:6]), int(s[6:8])
    elif m.group(2):
        y, mo, d = int(m.group(2)), int(m.group(3)), int(m.group(4))
    else:
        y, mo, d = int(m.group(7)), int(m.group(6)), int(m.group(5))
    try:
        day = dt.date(y, mo, d).toordinal()
    except ValueError:
        return 0, None
    return (1 if len(s) == 8 else 2), day


def read_amount(s):
    """(ok, micros, non-canonical form) for a trimmed, non-empty amount."""
    m = AMOUNT_RE.match(s)
    if not m or (m.group(1) and m.group(6)):
        return False, 0, False
    lit = m.group(2) + ("." + m.group(4) if m.group(4) else "") + ("e" + m.group(5) if m.group(5) else "")
    micros = Decimal(lit).scaleb(6)
    if micros != micros.to_integral_value() or abs(micros) >= 10 ** 18:
        return False, 0, False
    v = int(micros)
    if m.group(1) == "-" or m.group(6) == "-":
        v = -v
    return True, v, bool(m.group(3) == "." or m.group(6) or m.group(5))


def layout(amount_and_sense, extension):
    cols = COLS[:11] + (["Montant", "Sens"] if amount_and_sense else ["Debit", "Credit"])
    cols += ["EcritureLet", "DateLet", "ValidDate", "Montantdevise", "Idevise"]
    if extension >= 3:
        cols += ["DateRglt", "ModeRglt", "NatOp"]
    if extension == 4:
        cols += ["IdClient"]
    return cols


def records(text, sep):
    """(physical line, fields) of every record after the header."""
    out = []
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=sep, quotechar='"', strict=False)
    prev = 0
    try:
        for fields in reader:
            start = prev + 1
            prev = reader.line_num
            if fields:
                out.append((start, fields))
    except csv.Error:
        out.append((prev + 1, None))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--start")
    a = ap.parse_args()
    counts = {r: 0 for r in RULES}
    raw = open(a.file, "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("iso-8859-15")
    if text.startswith("\ufeff"):
        text = text[1:]
    end = min([i for i in (text.find("\r"), text.find("\n")) if i >= 0], default=len(text))
    head = text[:end].lstrip(" ")
    body = text[end + (2 if text[end:end + 2] == "\r\n" else 1):]
    tabs, bars = head.count("\t"), head.count("|")
    if tabs == 0 and bars == 0:
        print("F03 1")
        return
    sep = "\t" if tabs >= bars else "|"
    names = next(csv.reader([head], delimiter=sep, quotechar='"'))
    names = [n.strip(BLANKS) for n in names] or [""]
    folded = [fold(n) for n in names]
    width = len(names)
    trailing = width > 1 and folded[-1] == ""
    known = {fold(c): c for c in COLS}
    present = {known[f] for f in folded if f in known}
    ext = 4 if "IdClient" in present else 3 if present & {"DateRglt", "ModeRglt", "NatOp"} else 0
    ams = bool(present & {"Montant", "Sens"}) and not present & {"Debit", "Credit"}
    lay = layout(ams, ext)
    where, ranks = {}, []
    for k, f in enumerate(folded):
        if trailing and k == width - 1:
            break
        c = known.get(f)
        if c is None or c not in lay or c in where:
            counts["F05"] += 1
        else:
            where[c] = k
            ranks.append(lay.index(c))
    counts["F05"] += sum(1 for x, y in zip(ranks, sorted(ranks)) if x != y)
    counts["F04"] += sum(1 for c in lay if c not in where)

    # The name.
    base = os.path.basename(a.file)
    stem = base[:base.rfind(".")] if "." in base else base
    closing = None
    if len(stem) >= 11 and stem[-11:-8] == "FEC" and re.fullmatch("[0-9]{8}", stem[-8:]):
        k, closing = read_date(stem[-8:])
    siren = len(stem) >= 12 and re.fullmatch("[0-9]{9}", stem[:9]) and stem[9:12] == "FEC"
    if not (siren and len(stem) == 20 and closing):
        counts["F01"] += 1
    if siren:
        s = sum((int(c) * 2 - 9 if int(c) * 2 > 9 else int(c) * 2) if (9 - i) % 2 == 0 else int(c)
                for i, c in enumerate(stem[:9]))
        counts["F02"] += s % 10 != 0
    start = None
    if closing:
        if a.start:
            start = read_date(a.start)[1]
        else:
            c = dt.date.fromordinal(closing)
            try:
                prev = c.replace(year=c.year - 1)
            except ValueError:
                prev = c.replace(year=c.year - 1, day=28)
            start = prev.toordinal() + 1

    recs = records(body, sep)
    if not recs:
        counts["F06"] = 1
    lines = pd.Series([r[0] for r in recs], dtype="int64")
    fields = [r[1] if r[1] is not None else [] for r in recs]
    cut_short = pd.Series([r[1] is None for r in recs], dtype=bool)
    joined = pd.Series(["\x00".join(f) for f in fields], dtype=object)
    for i in joined.index[joined.str.contains("[\r\n" + re.escape(sep) + "]", regex=True)]:
        counts["L13"] += sum(1 for v in fields[i] if sep in v or "\r" in v or "\n" in v)
    n = pd.Series([len(f) for f in fields])
    ok = ((n == width) | (trailing & (n == width - 1))) & ~cut_short
    counts["L01"] += int((~ok).sum())
    rows = [f for f, good in zip(fields, ok) if good]
    df = pd.DataFrame({c: [r[k] if k < len(r) else "" for r in rows] for c, k in where.items()},
                      dtype=object)
    df["line"] = lines[ok.values].values
    t = {c: df[c].str.strip(BLANKS) for c in where}

    def empty(c):
        return (t[c] == "") | (t[c] == "00000000") if c in DATE_COLS else t[c] == ""

    for c in ["EcritureNum", "EcritureDate", "CompteNum", "CompteLib", "EcritureLib"] + (["Sens"] if ams else []):
        if c in where:
            counts["L02"] += int(empty(c).sum())
    for c in ["JournalCode", "JournalLib", "PieceRef", "PieceDate", "ValidDate", "Debit", "Credit", "Montant"]:
        if c in where:
            counts["L09"] += int(empty(c).sum())

    ed_day = pd.Series([None] * len(df), dtype=object)
    for c in DATE_COLS:
        if c not in where:
            continue
        filled = ~empty(c)
        uniq = {v: read_date(v) for v in t[c][filled].unique()}
        kind = t[c][filled].map(lambda v: uniq[v][0])
        counts["L03"] += int((kind == 0).sum())
        counts["L10"] += int((kind == 2).sum())
        if c == "EcritureDate":
            ed_day = t[c].where(filled).map(lambda v: uniq[v][1] if isinstance(v, str) else None)
    if start is not None:
        d = pd.to_numeric(ed_day, errors="coerce")
        counts["L07"] += int(((d < start) | (d > closing)).sum())

    amounts = {}
    for c in ["Debit", "Credit", "Montant", "Montantdevise"]:
        if c not in where:
            continue
        uniq = {v: read_amount(v) for v in t[c][t[c] != ""].unique()}
        res = t[c].map(lambda v: uniq[v] if v else (True, 0, False))
        good = res.map(lambda r: r[0])
        counts["L04"] += int((~good).sum())
        counts["L11"] += int(res.map(lambda r: r[0] and r[2]).sum())
        amounts[c] = (good, res.map(lambda r: r[1] if r[0] else 0).astype("int64"))

    if ams:
        sens = t["Sens"].str.upper() if "Sens" in where else pd.Series([""] * len(df))
        sign = sens.map({"D": 1, "+1": 1, "C": -1, "-1": -1}).fillna(0).astype("int64")
        if "Sens" in where:
            counts["L08"] += int(((t["Sens"] != "") & (sign == 0)).sum())
        good, m = amounts.get("Montant", (pd.Series(True, index=df.index), pd.Series(0, index=df.index)))
        if "Montant" in where:
            counts["L05"] += int((good & (m == 0)).sum())
        net = sign * m
        total_d, total_c = int(m[sign > 0].sum()), int(m[sign < 0].sum())
    else:
        zero = pd.Series(0, index=df.index, dtype="int64")
        dg, dv = amounts.get("Debit", (pd.Series(True, index=df.index), zero))
        cg, cv = amounts.get("Credit", (pd.Series(True, index=df.index), zero))
        if "Debit" in where and "Credit" in where:
            counts["L05"] += int((dg & cg & ((dv == 0) == (cv == 0))).sum())
        net = dv - cv
        total_d, total_c = int(dv.sum()), int(cv.sum())
    counts["G01"] += total_d != total_c

    for x, y in [("CompAuxNum", "CompAuxLib"), ("EcritureLet", "DateLet"), ("Montantdevise", "Idevise")]:
        if x in where and y in where:
            counts["L06"] += int((empty(x) != empty(y)).sum())
    if "CompteNum" in where:
        counts["L12"] += int(((t["CompteNum"] != "") & ~df["CompteNum"].str.match("[0-9]{3}")).sum())

    for code, lab, rule in [("CompteNum", "CompteLib", "G04"), ("JournalCode", "JournalLib", "G05")]:
        if code in where and lab in where:
            sub = df[(t[code] != "") & (t[lab] != "")]
            counts[rule] += int((sub.groupby(code)[lab].nunique() - 1).sum())

    entries(df, t, where, net, ed_day, counts)
    for r in RULES:
        print(r, counts[r])


def entries(df, t, where, net, ed_day, counts):
    if "EcritureNum" not in where:
        return
    jc = df["JournalCode"] if "JournalCode" in where else pd.Series("", index=df.index)
    e = pd.DataFrame({"jc": jc, "num": df["EcritureNum"], "line": df["line"], "net": net,
                      "date": t["EcritureDate"].where(~((t["EcritureDate"] == "") | (t["EcritureDate"] == "00000000")))
                      if "EcritureDate" in where else None,
                      "day": ed_day})
    e = e[t["EcritureNum"] != ""]
    if e.empty:
        return
    # Per journal when some journal of two numbers or more shares more than half of them.
    pairs = e.groupby(["jc", "num"], sort=False).agg(first=("line", "min")).reset_index()
    jn = pairs.groupby("num")["jc"].transform("size")
    per_journal = bool(pairs.assign(shared=jn >= 2).groupby("jc")["shared"]
                       .agg(lambda s: len(s) >= 2 and 2 * s.sum() > len(s)).any())
    key = ["jc", "num"] if per_journal else ["num"]
    e["day"] = pd.to_numeric(e["day"], errors="coerce")
    dated = e[e["date"].notna()]
    g = e.groupby(key, sort=False)
    ent = g.agg(first=("line", "min"), lines=("line", "size"), net=("net", "sum")).reset_index()
    nun = dated.groupby(key)["date"].nunique().rename("dates").reset_index()
    ent = ent.merge(nun, on=key, how="left").fillna({"dates": 0})
    counts["E01"] += int((ent["net"] != 0).sum())
    counts["E02"] += int((ent["lines"] == 1).sum())
    counts["E03"] += int((ent["dates"] > 1).sum())
    if not per_journal:
        named = e[e["jc"] != ""]
        counts["E04"] += int((named.groupby("num")["jc"].nunique() > 1).sum())
    # The date of a pair is that of its first dated line; of an entry, that of its first dated pair.
    pday = dated.groupby(["jc", "num"], sort=False).head(1).set_index(["jc", "num"])["day"]
    pairs = pairs.join(pday.rename("pday"), on=["jc", "num"])
    pairs["has_date"] = pairs.set_index(["jc", "num"]).index.isin(pday.index)
    if per_journal:
        ent = ent.merge(pairs[["jc", "num", "pday"]], on=["jc", "num"], how="left")
    else:
        firsts = pairs[pairs["has_date"]].sort_values("first").groupby("num", sort=False).head(1)
        ent = ent.merge(firsts[["num", "pday"]], on="num", how="left")
        ent["jc"] = ""
    m = ent["num"].str.extract(r"^(.*?)([0-9]+)$")
    ent["prefix"], digits = m[0], m[1]
    ent = ent[digits.notna()].copy()
    digits = digits[digits.notna()].str.lstrip("0").replace("", "0")
    ent = ent[digits.str.len() <= 18]
    ent["value"] = digits[digits.str.len() <= 18].astype("int64")
    ent["seq"] = (ent["jc"] if per_journal else "") + "\x1f" + ent["prefix"]
    ent = ent.sort_values(["seq", "value", "first"])
    distinct = ent.drop_duplicates(["seq", "value"])
    gap = (distinct["seq"] == distinct["seq"].shift()) & (distinct["value"] > distinct["value"].shift() + 1)
    counts["G02"] += int(gap.sum())
    best = ent.groupby(["seq", "value"], sort=True)["pday"].max().reset_index()
    best["before"] = best.groupby("seq")["pday"].transform(lambda s: s.cummax().ffill().shift())
    ent = ent.merge(best[["seq", "value", "before"]], on=["seq", "value"])
    counts["G03"] += int((ent["pday"] < ent["before"]).sum())


if __name__ == "__main__":
    main()
