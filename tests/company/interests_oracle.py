"""Independent interests for the ownership tests: dense inverse of (I - D) with numpy.

Reads a JSON list of groups {"holdings": [[holder, held, fraction], ...], "mother": name} on
standard input and writes, for each group, {entity: interest} for every entity but "X".
"""
import json
import sys

import numpy as np

out = []
for group in json.load(sys.stdin):
    names = sorted({n for h in group["holdings"] for n in h[:2]} - {"X"})
    entities = ["X"] + names
    index = {name: k for k, name in enumerate(entities)}
    d = np.zeros((len(entities), len(entities)))
    for holder, held, fraction in group["holdings"]:
        d[index[holder], index[held]] = fraction
    m = index[group["mother"]]
    d[0, m] = 1.0 - d[:, m].sum()
    row = np.linalg.inv(np.eye(len(entities)) - d)[0]
    out.append({name: row[index[name]] for name in names})
json.dump(out, sys.stdout)
