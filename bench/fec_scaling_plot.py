#!/usr/bin/python3
"""Draws bench/fec_scaling.sh's figures: load time and peak memory against the number of lines.

Usage: fec_scaling_plot.py SCALING.csv OUT.png
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main(argv):
    rows = list(csv.DictReader(open(argv[1], encoding="utf-8")))
    lines = [int(r["lignes"]) / 1e6 for r in rows]
    wall = [float(r["secondes"]) for r in rows]
    cpu = [float(r["processeur_s"]) for r in rows]
    peak = [int(r["pic_kio"]) / 1024 / 1024 for r in rows]
    table = [float(r["table_mio"]) / 1024 for r in rows]
    fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4))
    left.plot(lines, wall, "o-", label="temps écoulé")
    left.plot(lines, cpu, "s--", label="temps processeur")
    left.set_xlabel("lignes du FEC (millions)")
    left.set_ylabel("secondes")
    left.set_title("FEC_CHARGER : temps")
    left.legend()
    left.grid(True, alpha=0.3)
    right.plot(lines, peak, "o-", label="pic de mémoire résidente")
    right.plot(lines, table, "s--", label="table chargée")
    right.set_xlabel("lignes du FEC (millions)")
    right.set_ylabel("Gio")
    right.set_title("FEC_CHARGER : mémoire")
    right.legend()
    right.grid(True, alpha=0.3)
    for ax in (left, right):
        ax.set_xlim(left=0)
        ax.set_ylim(bottom=0)
    fig.tight_layout()
    fig.savefig(argv[2], dpi=100)


if __name__ == "__main__":
    main(sys.argv)
