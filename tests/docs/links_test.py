#!/usr/bin/env python3
"""Every relative link and picture of README.md and docs/*.md leads to a
file of the repository, and every #anchor to a heading of its page (named
as the hosting sites name them: lower case, punctuation dropped, blanks
as hyphens, a repeated name numbered).

The README stays a map: it opens with the two set-up commands, has the
sections of MAP in that order and no others, is near 200 lines long
(LENGTH), and every page of docs/ can be reached from it by following
links."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]).resolve()
pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
link = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
MAP = ["What it does", "The window", "Install", "Windows", "The command-line converter", "The template rule",
       "Where things are"]
LENGTH = range(170, 231)
SETUP = ["scripts/install-deps.sh && cmake -S . -B build && cmake --build build -j\"$(nproc)\" && build/bin/Tindrel2",
         "scripts/install-deps.sh && scripts/run-tests.sh"]
fence = re.compile(r"^(```|~~~)")


def prose(path):
    """The lines of a page outside its code blocks."""
    inside = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if fence.match(line):
            inside = not inside
        elif not inside:
            yield line


def anchors(path):
    seen = {}
    for line in prose(path):
        m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        name = re.sub(r"[^\w\- ]", "", m.group(1).lower().replace("`", "")).replace(" ", "-")
        count = seen.get(name, 0)
        seen[name] = count + 1
        yield name if count == 0 else f"{name}-{count}"


faults = []
checked = 0
for page in pages:
    # A link's text may run over a line end; code spans hold no links.
    text = re.sub(r"`[^`]*`", "", "\n".join(prose(page)))
    for target in link.findall(text):
        if re.match(r"[a-z]+:", target):
            continue  # another site, not this repository
        checked += 1
        file, _, anchor = target.partition("#")
        dest = (page.parent / file).resolve() if file else page
        where = f"{page.relative_to(root)}: {target}"
        if not dest.exists() or root not in (dest, *dest.parents):
            faults.append(f"{where}: no such file")
        elif anchor and (dest.suffix != ".md" or anchor not in set(anchors(dest))):
            faults.append(f"{where}: no heading #{anchor}")
if not checked:
    faults.append("no links found")

# The map; the pages reached from it, going round until none is added.
readme = root / "README.md"
lines = readme.read_text(encoding="utf-8").splitlines()
if lines[:1] != ["# Tindrel2"] or lines[2:6] != ["```sh", *SETUP, "```"]:
    faults.append("README.md: does not open with its title and the two set-up commands")
sections = [line[3:] for line in prose(readme) if line.startswith("## ")]
if sections != MAP:
    faults.append(f"README.md: sections {sections}, the map has {MAP}")
if len(lines) not in LENGTH:
    faults.append(f"README.md: {len(lines)} lines, a map has {LENGTH.start} to {LENGTH.stop - 1}")
reached = {readme}
growing = True
while growing:
    growing = False
    for page in pages:
        if page not in reached:
            continue
        text = re.sub(r"`[^`]*`", "", "\n".join(prose(page)))
        for target in link.findall(text):
            file = target.partition("#")[0]
            dest = (page.parent / file).resolve() if file and not re.match(r"[a-z]+:", target) else None
            if dest is not None and dest.suffix == ".md" and dest not in reached and dest.exists():
                reached.add(dest)
                growing = True
for page in pages:
    if page not in reached:
        faults.append(f"{page.relative_to(root)}: no link leads to it from README.md")

for fault in faults:
    print("FAIL:", fault)
if faults:
    sys.exit(1)
print(f"{checked} links in {len(pages)} pages resolve")
