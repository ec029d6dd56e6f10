#!/usr/bin/env python3
"""Writes the example templates and the example sample.

Each template is a text patch: a [Header] section, then 32 [Module N]
sections. Every module holds one block that opens with "Type=91", carries
16 step parameters P0= to P15=, and closes with "P16=15": 512 values per
template, so a 2048-byte sample fills all four. Lines end with CR LF.
"""
import math
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
MODULES = 32
STEPS = 16


def template(part: int) -> str:
    lines = [
        "[Header]",
        f"Name=Tindrel2 example, part {part} of 4",
        "Voices=1",
        "Octave=0",
        "Color=2",
        "",
    ]
    for m in range(1, MODULES + 1):
        first = (part - 1) * MODULES * STEPS + (m - 1) * STEPS
        lines += [
            f"[Module {m}]",
            f"Name=Steps {first + 1}-{first + STEPS}",
            f"Position={(m - 1) % 8 * 20},{(m - 1) // 8 * 10}",
            "Type=91",
        ]
        lines += [f"P{s}=64" for s in range(STEPS)]
        lines += ["P16=15", ""]
    return "".join(line + "\r\n" for line in lines)


def sample() -> bytes:
    """One 2048-byte drum hit: a sine that falls in pitch and fades out."""
    out = bytearray()
    phase = 0.0
    for n in range(2048):
        t = n / 2048
        phase += 2 * math.pi * (0.02 + 0.06 * math.exp(-6 * t))
        level = math.exp(-4 * t)
        out.append(max(0, min(255, round(128 + 127 * level * math.sin(phase)))))
    return bytes(out)


def main() -> None:
    for part in range(1, 5):
        (ROOT / "templates" / f"{part}Template.pch").write_bytes(template(part).encode("ascii"))
    (ROOT / "examples" / "drum.raw").write_bytes(sample())


if __name__ == "__main__":
    main()
