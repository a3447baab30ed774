#!/usr/bin/env python3
"""Writes the projects of this folder from examples/rc-300x500.pxs, as earlier versions of the
program saved them: members those versions had not worked out held as 0.

Run from this folder: /usr/bin/python3 make_earlier_saves.py
"""
import json
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLE = HERE.parents[2] / "examples" / "rc-300x500.pxs"

# What earlier versions left at 0 in a concrete grade they had not completed.
CONCRETE_UNWORKED = ["fct", "fcd", "fcdc", "fcdt", "fcfib", "emEsecant", "beta", "epsilonCult",
                     "epsilonCpeak", "epsilonCmax", "epsilonCax"]
# What a legacy import left at 0 before its grades were completed.
LEGACY_UNWORKED = ["fcfib", "emEsecant"]


def project():
    with open(EXAMPLE, encoding="utf-8") as f:
        return json.load(f)


def concrete(p):
    return p["materials"]["concrete"][0]


def bar(p):
    return p["materials"]["reinforcement"][0]


def rename_concrete(p, name):
    old = concrete(p)["name"]
    concrete(p)["name"] = name
    for section in p["sections"]:
        for component in section["components"]:
            if component.get("material") == "concrete" and component.get("grade") == old:
                component["grade"] = name


def write(p, file):
    # As the program's writer gives it: its members in order, numbers as written.
    with open(HERE / file, "w", encoding="utf-8") as f:
        json.dump(p, f, ensure_ascii=False, separators=(",", ":"))
        f.write("\n")


p = project()
for key in CONCRETE_UNWORKED:
    concrete(p)[key] = 0.0
bar(p)["epsilonU"] = 0.0
write(p, "code-grades-unworked.pxs")

p = project()
rename_concrete(p, "M40 deck")
for key in CONCRETE_UNWORKED:
    concrete(p)[key] = 0.0
write(p, "user-concrete-unworked.pxs")

p = project()
rename_concrete(p, "Legacy C30")
for key in LEGACY_UNWORKED:
    concrete(p)[key] = 0.0
bar(p)["epsilonU"] = 0.0
write(p, "legacy-import-unworked.pxs")
