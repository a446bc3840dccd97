#!/usr/bin/python3
"""The steps of FEC_RENUMECR written with pandas, as a reference for bench/fec_analyses.sh.

usage: renum_pandas.py FEC OUT
"""
import sys

import pandas as pd


def main():
    fec, out = sys.argv[1], sys.argv[2]
    with open(fec, encoding="utf-8", errors="replace") as f:
        header = f.readline()
    sep = "|" if header.strip().startswith("JournalCode|") else "\t"
    try:
        df = pd.read_csv(fec, sep=sep, dtype=str, keep_default_na=False, encoding="utf-8")
    except UnicodeDecodeError:
        df = pd.read_csv(fec, sep=sep, dtype=str, keep_default_na=False, encoding="cp1252")
    df = df.sort_values(["EcritureDate", "JournalCode"], kind="stable")
    for col in ("Debit", "Credit"):
        df[col] = df[col].str.replace(",", ".", regex=False).astype(float)
    df["Solde"] = df["Debit"] - df["Credit"]
    df["SoldeProgressif"] = df["Solde"].cumsum().round(2)
    closes = (df["SoldeProgressif"] == 0).astype("int64")
    df["EcritureNum"] = 1 + closes.cumsum().shift(1, fill_value=0)
    df.to_csv(out, sep=sep, index=False, encoding="utf-8", lineterminator="\r\n")


if __name__ == "__main__":
    main()
