#!/usr/bin/python3
"""Writes the DXF fixtures ezdxf_*.dxf with ezdxf (Debian package python3-ezdxf).

Run once from this folder: /usr/bin/python3 make_ezdxf_fixtures.py. The fixtures are committed; the
tests only read them.
"""
import ezdxf
from ezdxf import units


def add_layers(doc, names):
    for name in names:
        doc.layers.add(name)


def section_mm():
    doc = ezdxf.new("R2010", units=units.MM)
    add_layers(doc, ["OUTER", "HOLES", "REBAR", "IGNORE", "DIMS"])
    doc.appids.add("PELLIX_TEST")
    msp = doc.modelspace()
    outer = msp.add_lwpolyline([(0, 0), (300, 0), (300, 500), (0, 500)], close=True,
                               dxfattribs={"layer": "OUTER"})
    outer.set_xdata("PELLIX_TEST", [(1000, "outline"), (1040, 3.5)])
    msp.add_lwpolyline([(100, 380), (140, 380), (140, 420), (100, 420)], close=True,
                       dxfattribs={"layer": "HOLES"})
    msp.add_circle((150, 250), 25, dxfattribs={"layer": "HOLES"})
    for x, y in [(40, 40), (260, 40), (260, 460), (40, 460)]:
        msp.add_circle((x, y), 8, dxfattribs={"layer": "REBAR"})
    # Left out by layer: a title, a centre line and an arc drawn as a bulged polyline.
    msp.add_text("Section A-A", dxfattribs={"layer": "IGNORE", "height": 10}).set_placement((0, 520))
    msp.add_line((150, -20), (150, 520), dxfattribs={"layer": "IGNORE"})
    msp.add_lwpolyline([(0, 550, 0, 0, 1.0), (300, 550)], format="xyseb",
                       dxfattribs={"layer": "IGNORE"})
    msp.add_line((0, -40), (300, -40), dxfattribs={"layer": "DIMS"})
    # A block whose own circle on REBAR must not be collected: only its INSERT is an entity.
    block = doc.blocks.new("MARK")
    block.add_circle((0, 0), 5, dxfattribs={"layer": "REBAR"})
    msp.add_blockref("MARK", (400, 400), dxfattribs={"layer": "IGNORE"})
    hatch = msp.add_hatch(color=2, dxfattribs={"layer": "IGNORE"})
    hatch.paths.add_polyline_path([(0, 0), (300, 0), (300, 500), (0, 500)], is_closed=True)
    doc.saveas("ezdxf_section_mm.dxf")


def section_m():
    doc = ezdxf.new("R2000", units=units.M)
    add_layers(doc, ["OUTER", "REBAR"])
    msp = doc.modelspace()
    # Closed by repeating the first vertex, not by the flag.
    msp.add_lwpolyline([(0, 0), (0.3, 0), (0.3, 0.5), (0, 0.5), (0, 0)],
                       dxfattribs={"layer": "OUTER"})
    for x, y in [(0.04, 0.04), (0.26, 0.04), (0.26, 0.46), (0.04, 0.46)]:
        msp.add_circle((x, y), 0.008, dxfattribs={"layer": "rebar"})
    doc.saveas("ezdxf_section_m.dxf")


def two_outers_cm():
    doc = ezdxf.new("R2000", units=units.CM)
    add_layers(doc, ["OUTER"])
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (30, 0), (30, 50), (0, 50)], close=True,
                       dxfattribs={"layer": "OUTER"})
    msp.add_lwpolyline([(40, 0), (70, 0), (70, 50), (40, 50)], close=True,
                       dxfattribs={"layer": "0"})
    # An old-style polyline: POLYLINE, VERTEX and SEQEND are not read.
    msp.add_polyline2d([(0, 60), (30, 60), (30, 70)], dxfattribs={"layer": "OUTER"})
    doc.saveas("ezdxf_two_outers_cm.dxf")


if __name__ == "__main__":
    section_mm()
    section_m()
    two_outers_cm()
