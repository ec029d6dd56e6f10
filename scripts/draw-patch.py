#!/usr/bin/env python3
"""Draws a "Nord Modular patch 2.10" file as an SVG picture.

    scripts/draw-patch.py templates/2Template.pch docs/template-patch.svg

Modules are boxes at their Col= and Row= on the editor's grid (one column
wide, as many rows high as the module table gives for the type), with their
names and types; cables are the Im/Ih/Ic lines of each module, drawn from
the source connector to the input in the cable's colour, inputs on a box's
left side and outputs on its right side, in connector order. Only the
standard library is used.
"""
import csv
import pathlib
import re
import sys
from xml.sax.saxutils import escape

COL_WIDTH, ROW_HEIGHT = 256, 15  # the editor's grid, in pixels
BOX_WIDTH = 200
MARGIN = 20


def module_table() -> list[dict[str, str]]:
    """The rows of the module table (patch/ModuleTable.cpp), as
    patch/ModuleTable.tsv carries them."""
    path = pathlib.Path(__file__).resolve().parent.parent / "patch" / "ModuleTable.tsv"
    with open(path, encoding="utf-8", newline="") as table:
        return list(csv.DictReader(table, delimiter="\t"))


# Heights in grid rows and titles of the types the table describes; other
# types get 2 rows and their number.
DESCRIBED = [row for row in module_table() if int(row["height"]) > 0]
HEIGHTS = {int(row["type"]): int(row["height"]) for row in DESCRIBED}
TYPE_NAMES = {int(row["type"]): row["title"] for row in DESCRIBED}
COLOURS = {0: "#cb4f4f", 1: "#5a5fb3", 2: "#d8c93a", 3: "#a8a8a8"}
OUT = 64


def read_modules(text: str) -> dict[int, dict]:
    modules: dict[int, dict] = {}
    current = None
    for raw in text.splitlines():
        line = raw.strip()
        section = re.fullmatch(r"\[(.*)\]", line)
        if section:
            number = re.fullmatch(r"Module (\d+)", section.group(1))
            current = None
            if number:
                current = {"fields": {}, "cables": {}}
                modules[int(number.group(1))] = current
            continue
        if current is None or "=" not in line:
            continue
        key, value = line.split("=", 1)
        cable = re.fullmatch(r"I([mhc])(\d+)", key)
        if cable:
            current["cables"].setdefault(int(cable.group(2)), {})[cable.group(1)] = int(value)
        else:
            current["fields"][key] = value
    return modules


def box(module: dict) -> tuple[int, int, int]:
    fields = module["fields"]
    kind = int(fields.get("Type", "0"))
    x = MARGIN + int(fields.get("Col", "0")) * COL_WIDTH
    y = MARGIN + int(fields.get("Row", "0")) * ROW_HEIGHT
    return x, y, HEIGHTS.get(kind, 2) * ROW_HEIGHT


def connector(module: dict, index: int, output: bool) -> tuple[float, float]:
    x, y, height = box(module)
    step = min(10.0, (height - 16) / 4)
    return (x + BOX_WIDTH if output else x), y + 16 + index * step


def draw(text: str) -> str:
    modules = read_modules(text)
    width = MARGIN * 2 + max(box(m)[0] for m in modules.values()) + COL_WIDTH - MARGIN
    height = MARGIN * 2 + max(box(m)[1] + box(m)[2] for m in modules.values())
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}" font-family="sans-serif">',
        f'<rect width="{width}" height="{height}" fill="#d6d6d6"/>',
    ]
    for module in modules.values():
        x, y, h = box(module)
        kind = int(module["fields"].get("Type", "0"))
        name = escape(module["fields"].get("Name", ""))
        label = escape(TYPE_NAMES.get(kind, f"type {kind}"))
        out.append(f'<rect x="{x}" y="{y}" width="{BOX_WIDTH}" height="{h - 2}" '
                   'fill="#eeeeee" stroke="#555555"/>')
        out.append(f'<text x="{x + 6}" y="{y + 11}" font-size="10" font-weight="bold">{name}</text>')
        out.append(f'<text x="{x + BOX_WIDTH - 6}" y="{y + 11}" font-size="9" '
                   f'text-anchor="end" fill="#555555">{label}</text>')
    for module in modules.values():
        for index, cable in sorted(module["cables"].items()):
            source = modules.get(cable.get("m", -1))
            if source is None:
                continue
            hole = cable.get("h", 0)
            x1, y1 = connector(source, hole - OUT if hole >= OUT else hole, hole >= OUT)
            x2, y2 = connector(module, index, False)
            sag = 20 + abs(x2 - x1) / 8 + abs(y2 - y1) / 10
            colour = COLOURS.get(cable.get("c", 0), "#000000")
            out.append(f'<path d="M{x1:.0f},{y1:.0f} C{x1 + 30:.0f},{y1 + sag:.0f} '
                       f'{x2 - 30:.0f},{y2 + sag:.0f} {x2:.0f},{y2:.0f}" fill="none" '
                       f'stroke="{colour}" stroke-width="2" stroke-opacity="0.8"/>')
            out.append(f'<circle cx="{x2:.0f}" cy="{y2:.0f}" r="3" fill="{colour}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: draw-patch.py PATCH.pch PICTURE.svg", file=sys.stderr)
        return 64
    with open(sys.argv[1], encoding="latin-1", newline="") as patch:
        picture = draw(patch.read())
    with open(sys.argv[2], "w", encoding="utf-8") as svg:
        svg.write(picture)
    return 0


if __name__ == "__main__":
    sys.exit(main())
