#!/usr/bin/env python3
"""The shell examples of README.md, docs/*.md and the manual page run as
written, each on its own in a fresh folder, and must exit with status 0
and print nothing on standard error (no error, no warning) but the
converter's count of the values the templates leave out, which the
example templates give for every sample past 1860 values, drum.raw too.

  examples_test.py ROOT CONVERTER

Which blocks run:
- in a page, every fenced block whose info string is `sh`; blocks of
  output, fenced without one, are read, not run;
- in converter/*.h2m, the manual page's own sections, every .nf ... .fi
  block of [EXAMPLES].
A block is skipped, and named as skipped, when the line before it is a
marker `<!-- not run: REASON -->` (in the manual page `.\\" not run:
REASON`, above its .RS), when it runs scripts/install-deps.sh (the set-up
commands, which install packages; the README opens with them, so they
carry no marker), or when it calls sox and sox is not installed.

Each block runs in bash with -e and pipefail, in a folder of its own that
holds what the pages take for granted:
- examples/ (drum.raw, drum.wav) and templates/, as in the repository;
- drum.raw, a copy of examples/drum.raw; drum.wav, a 1 s tone (mono,
  44.1 kHz), and kick.wav, 1.5 s of a decaying low tone (stereo, 44.1 kHz,
  the channels apart), both written here; with sox also drum.flac;
- samples/ with kick.raw (2048 bytes) and snare.raw (3048), with sox also
  a .wav and a .flac of each at 8 kHz;
- Probe.pch, a copy of templates/Probe.pch;
- bin/, first on PATH: the converter with what an install puts beside it
  (the example templates, the three sets, the probe, examples/drum.raw and
  examples/drum.wav); build/bin/ the same, as the README's build leaves it;
- home/ as HOME, with templates/players a copy of the example templates;
- tmp/ as TMPDIR.
There is no out/: an example that writes there makes it.

Then the converter's reference, docs/converter.md, is held to the
converter's own summary and manual page: its forms are the usage lines
of --help, it names every option --help lists, it and the manual page
name no option --help does not list, each value it names as --help does
(`--templates DIR`), and every message the manual page shows as an
example stands in it too. --help is made from the converter's table of
options, and the manual page from --help."""
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import wave

root = pathlib.Path(sys.argv[1]).resolve()
converter = pathlib.Path(sys.argv[2]).resolve()
pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
manual = sorted((root / "converter").glob("*.h2m"))
have_sox = shutil.which("sox") is not None
marker_md = re.compile(r"^<!--\s*not run:\s*(.*?)\s*-->$")
marker_roff = re.compile(r'^\.\\"\s*not run:\s*(.*)$')
left_out = re.compile(r"^tindrel2-convert: the templates hold \d+ of the (first )?\d+ values? of the sample '[^']*'; "
                      r"(its last (value is|\d+ are)|the last (of them is|\d+ of them are)) left out$")


def markdown_blocks(path):
    """(line, text, reason to skip or None) of each sh block of a page."""
    lines = path.read_text(encoding="utf-8").splitlines()
    fence = None
    for number, line in enumerate(lines, 1):
        opening = re.match(r"^(```|~~~)\s*(\S*)", line)
        if fence is None and opening:
            fence, info, start, body = opening.group(1), opening.group(2), number, []
            skip = marker_md.match(lines[number - 2].strip()) if number > 1 else None
            reason = skip.group(1) if skip else None
        elif fence is not None and line.startswith(fence):
            if info == "sh":
                yield start, "\n".join(body) + "\n", reason
            fence = None
        elif fence is not None:
            body.append(line)


def roff_text(line):
    """A line of a manual page's example as a shell reads it."""
    line = re.sub(r"\\f[BIRP]", "", line)
    line = line.replace(r"\(lq", '"').replace(r"\(rq", '"').replace(r"\-", "-")
    return line.replace("\\\\", "\\")


def manual_blocks(path):
    """(line, text, reason to skip or None) of each example of [EXAMPLES]."""
    return manual_blocks_of(path, "EXAMPLES")


def manual_blocks_of(path, wanted):
    """(line, text, reason to skip or None) of each .nf block of the section."""
    section = None
    reason = None
    body = None
    start = 0
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        heading = re.match(r"^\[(.+)\]$", line)
        if heading and body is None:
            section = heading.group(1)
            reason = None
        elif section != wanted:
            continue
        elif body is None and line == ".nf":
            body, start = [], number
        elif body is not None and line == ".fi":
            yield start, "\n".join(body) + "\n", reason
            body, reason = None, None
        elif body is not None:
            body.append(roff_text(line))
        elif marker_roff.match(line):
            reason = marker_roff.match(line).group(1)
        elif line not in (".RS", ".PP"):
            reason = None


def write_wave(path, seconds, channels, frame):
    """A 16-bit WAV at 44.1 kHz of frame(t), one value per channel."""
    rate = 44100
    data = bytearray()
    for n in range(int(seconds * rate)):
        for value in frame(n / rate):
            data += int(round(value * 32767)).to_bytes(2, "little", signed=True)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(data))


def make_world(folder):
    """The folder an example runs in, as the docstring above tells."""
    shutil.copytree(root / "examples", folder / "examples")
    shutil.copytree(root / "templates", folder / "templates", ignore=shutil.ignore_patterns("*.txt"))
    shutil.copy(root / "examples" / "drum.raw", folder / "drum.raw")
    shutil.copy(root / "templates" / "Probe.pch", folder / "Probe.pch")
    samples = folder / "samples"
    samples.mkdir()
    drum = (root / "examples" / "drum.raw").read_bytes()
    (samples / "kick.raw").write_bytes(drum)
    (samples / "snare.raw").write_bytes(drum[::-1] + drum[:1000])
    write_wave(folder / "drum.wav", 1.0, 1, lambda t: (0.5 * math.sin(2 * math.pi * 440 * t),))
    write_wave(folder / "kick.wav", 1.5, 2,
               lambda t: (0.5 * math.exp(-3 * t) * math.sin(2 * math.pi * 55 * t),
                          0.4 * math.exp(-4 * t) * math.sin(2 * math.pi * 60 * t)))
    if have_sox:
        subprocess.run(["sox", "drum.wav", "drum.flac"], cwd=folder, check=True)
        for kind in ("wav", "flac"):
            for name in ("kick", "snare"):
                subprocess.run(["sox", "-t", "u8", "-r", "8000", "-c", "1", f"{name}.raw", f"{name}.{kind}"],
                               cwd=samples, check=True)
    bin_dir = folder / "bin"
    bin_dir.mkdir()
    shutil.copy(converter, bin_dir / converter.name)
    # The template sets as the build places them (templates/sets.txt).
    sets_lines = (root / "templates" / "sets.txt").read_text(encoding="ascii").splitlines()
    parts = next(int(line.split()[1]) for line in sets_lines if line.startswith("parts "))
    names = [f"{part}Template.pch" for part in range(1, parts + 1)]
    for name in names:
        shutil.copy(root / "templates" / name, bin_dir)
    for folder_name, source in (line.split()[1:3] for line in sets_lines if line.startswith("set ")):
        (bin_dir / folder_name).mkdir()
        for name in names:
            shutil.copy(root / "templates" / source / name, bin_dir / folder_name)
    for shipped in (root / "templates" / "Probe.pch", root / "examples" / "drum.raw", root / "examples" / "drum.wav"):
        shutil.copy(shipped, bin_dir)
    shutil.copytree(bin_dir, folder / "build" / "bin")
    (folder / "home" / "templates").mkdir(parents=True)
    shutil.copytree(root / "templates", folder / "home" / "templates" / "players",
                    ignore=shutil.ignore_patterns("*.txt"))
    (folder / "tmp").mkdir()


# The world is made once and copied for each example: its sounds take
# longer to write than most examples take to run.
world_parent = tempfile.TemporaryDirectory(prefix="tindrel2-world-")
world = pathlib.Path(world_parent.name) / "world"
world.mkdir()
make_world(world)


def run(text):
    """The outcome of one example, in a world of its own."""
    with tempfile.TemporaryDirectory(prefix="tindrel2-example-") as name:
        folder = pathlib.Path(name) / "world"
        shutil.copytree(world, folder, symlinks=True)
        env = dict(os.environ, HOME=str(folder / "home"), TMPDIR=str(folder / "tmp"),
                   PATH=f"{folder / 'bin'}{os.pathsep}{os.environ.get('PATH', '/usr/bin:/bin')}")
        try:
            return subprocess.run(["bash", "--noprofile", "--norc", "-e", "-o", "pipefail", "-c", text],
                                  cwd=folder, env=env, capture_output=True, text=True, timeout=20)
        except subprocess.TimeoutExpired as e:
            return subprocess.CompletedProcess(e.cmd, "timeout", e.stdout or "", "did not end within 20 s")


blocks = [(page, *block) for page in pages for block in markdown_blocks(page)]
blocks += [(page, *block) for page in manual for block in manual_blocks(page)]
faults = []
ran = 0
for page, line, text, reason in blocks:
    where = f"{page.relative_to(root)}:{line}"
    if reason is None and "scripts/install-deps.sh" in text:
        reason = "runs the set-up, which installs packages"
    if reason is None and not have_sox and re.search(r"(^|[|;&(\s])sox\s", text):
        reason = "calls sox, which is not installed"
    if reason is not None:
        print(f"skipped {where}: {reason}")
        continue
    ran += 1
    result = run(text)
    unexpected = [line for line in result.stderr.splitlines() if not left_out.match(line)]
    if result.returncode != 0 or unexpected:
        faults.append(f"{where}: exit status {result.returncode}\n{text}--- standard error:\n{result.stderr}"
                      f"--- standard output:\n{result.stdout}")
    else:
        print(f"ran {where}")
if not ran:
    faults.append("no example found")


def reference_faults():
    """Where docs/converter.md and the converter's --help and manual page
    part ways."""
    reference = (root / "docs" / "converter.md").read_text(encoding="utf-8")
    summary = subprocess.run([str(converter), "--help"], capture_output=True, text=True, check=True).stdout
    usage = [re.sub(r"^(Usage|  or):\s+", "", line) for line in summary.splitlines()
             if re.match(r"(Usage|  or):", line)]
    found = []
    forms = re.search(r"```sh\n(tindrel2-convert .*?)```", reference, re.S)
    if not forms or forms.group(1).splitlines() != usage:
        found.append("docs/converter.md: its forms are not the usage lines of --help")
    # Each option of --help with what it names its value: "--templates DIR".
    listed = dict(re.findall(r"^  (--[a-z-]*)(?: ([A-Z]+))?", summary, re.M))
    for option in sorted(listed):
        if f"`{option}" not in reference:
            found.append(f"docs/converter.md: no `{option}`, which --help lists")
    named = {"docs/converter.md": reference}
    named.update({f"converter/{page.name}": page.read_text(encoding="utf-8").replace("\\-", "-") for page in manual})
    for where, text in named.items():
        for option in sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text)) - set(listed)):
            found.append(f"{where}: `{option}`, which --help does not list")
    for option, value in re.findall(r"`(--[a-z-]+) ([A-Z]+)", reference):
        if listed.get(option) and value != listed[option]:
            found.append(f"docs/converter.md: `{option} {value}`, which --help names `{option} {listed[option]}`")
    for page in manual:
        for _, text, _ in manual_blocks_of(page, "DIAGNOSTICS"):
            for line in text.splitlines():
                if line not in reference:
                    found.append(f"docs/converter.md: not the message of {page.name}: {line}")
    return found


faults += reference_faults()

for fault in faults:
    print("FAIL:", fault)
if faults:
    sys.exit(1)
print(f"{ran} examples of {len(pages) + len(manual)} pages ran as written")
