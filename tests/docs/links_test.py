#!/usr/bin/env python3
"""Every relative link and picture of README.md and docs/*.md leads to a
file of the repository, and every #anchor to a heading of its page (named
as the hosting sites name them: lower case, punctuation dropped, blanks
as hyphens, a repeated name numbered)."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]).resolve()
pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
link = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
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

for fault in faults:
    print("FAIL:", fault)
if faults:
    sys.exit(1)
print(f"{checked} links in {len(pages)} pages resolve")
