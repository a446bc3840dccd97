#!/usr/bin/python3
"""Draws bench/fec_scaling.sh's figures: load time and peak memory against the number of lines.

Usage: fec_scaling_plot.py SCALING.csv OUT.png
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def panel(ax, lines, series, unit, title):
    for values, style, label in series:
        ax.plot(lines, values, style, label=label)
    ax.set_xlabel("lignes du FEC (millions)")
    ax.set_ylabel(unit)
    ax.set_title(title)
    ax.legend()
    ax.grid(True, alpha=0.3)
    ax.set_xlim(left=0)
    ax.set_ylim(bottom=0)


def main(argv):
    rows = list(csv.DictReader(open(argv[1], encoding="utf-8")))
    lines = [int(r["lignes"]) / 1e6 for r in rows]
    wall = [float(r["secondes"]) for r in rows]
    cpu = [float(r["processeur_s"]) for r in rows]
    peak = [int(r["pic_kio"]) / 1024 / 1024 for r in rows]
    table = [float(r["table_mio"]) / 1024 for r in rows]
    fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4))
    panel(left, lines, [(wall, "o-", "temps écoulé"), (cpu, "s--", "temps processeur")],
          "secondes", "FEC_CHARGER : temps")
    panel(right, lines,
          [(peak, "o-", "pic de mémoire résidente"), (table, "s--", "table chargée")],
          "Gio", "FEC_CHARGER : mémoire")
    fig.tight_layout()
    fig.savefig(argv[2], dpi=100)


if __name__ == "__main__":
    main(sys.argv)
