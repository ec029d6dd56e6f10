#!/usr/bin/env python3
"""Writes the example templates, the probe and the example sample.

    scripts/make-examples.py                 templates/, templates/step16-same-clock/,
                                             templates/any-reading/,
                                             templates/Probe.pch,
                                             examples/drum.raw and
                                             examples/drum.wav
    scripts/make-examples.py --at-once DIR   DIR/1Template.pch to 4Template.pch
                                             of the first set without the
                                             counter: every part starts with
                                             the key

Three sets, one for each reading of the sequencers' link and reset that
can play (see NEXT_CLOCK, SAME_CLOCK and ANY_READING below), each named
in its notes; the first, in templates/ itself, is described here, the
others differ as their comments say. The probe (see probe()) tells the
readings apart by ear.

Each template is one part of a sample player in the Nord Modular (first
generation) text format "Nord Modular patch 2.10", lines ending with CR LF.
The four go into slots A to D and are played layered, so that every slot
gets the same key: each part counts clocks of its own clock oscillator
from the key's gate through the same counter, part 1 too, part k 500 * (k
- 1) clocks more than part 1, as many as parts 1 to k-1 take and a seam
of 5 rest clocks each, then plays once.

- [Header] with the patch's settings (one voice, the whole keyboard and
  velocity range), and [Voices] with its one voice;
- modules 1 to 31: control sequencers (type 91, CtrlSeq). Each section opens
  with "Type=91" and holds the steps P0= to P14=; P16=15 (all 16 steps)
  closes the block, so the converter fills 15 values per sequencer, 465 per
  template. After that line come the 16th step P15=64 (0 units, bipolar: a
  rest the run does not fill), P17=0 (bipolar) and BP0=0 (loop off), then
  the cables;
- module 32: the keyboard (type 1);
- module 33: a sine oscillator (type 9, OscC) whose pitch follows the
  keyboard; it clocks sequencer 1, whose clock input is chained on to the
  next sequencer's and so on, one step per cycle: C4 (middle C, MIDI note
  60) plays the sample at 8 kHz (see CLOCK_KEY);
- the link output of each sequencer resets the next; the last one links
  to nothing. A part thus takes 16 clocks a sequencer, 496;
- eight-input mixers (type 40) sum the 31 sequencer outputs into the audio
  output (type 3, 4Output), its inputs 1 and 2, outputs 1 and 2; knob 1
  sets the output level;
- in every part a clock divider (type 69, ClkDiv) counts the clock by 125,
  and an event sequencer (type 17, EventSeq, loop off) steps on each of
  its pulses; the key's gate resets both. The event sequencer's one active
  step, 4 * k - 3, resets sequencer 1 on clock 125 * (4 * k - 3), so part
  k plays from the next clock on, 5 rest clocks after part k-1's last
  value. Its later steps are off and it stops at its last, so a key starts
  each part once. However the divider counts (see NEXT_CLOCK), the parts
  start alike, 500 clocks apart.

What the synthesizer's DSP can take for the first set, summed over these
modules from the published per-module figures (the module table,
patch/ModuleTable.cpp) and rounded up to whole percents as tindrel2-convert
--check shows them, for each part: cycles 65%, progMem 42%, xmem 21%,
ymem 50%, zeropage 96%, dynmem 44%. With 32 sequencers the counter would
take the zero page to 98%, past the 96% the tests allow.

References:
- Module types, parameter indices and ranges, connector indices, heights
  and DSP resources: Jan Punter's module table, "Nord modular patch file
  format for v3.03", https://bluehell.nl/iaf/info/patch303.htm (mirror
  http://bluehell.electro-music.com/iaf/info/patch303.htm), as carried by
  the NMedit project's module list (nomad/src/data/xml/modules.xml and
  libs/nordmodular/data/module-descriptions/modules.xml, "based on Jan
  Punter's work").
- What the modules do: the synthesizer's manual (module reference, as the
  public editor Animatek NME carries its help, source/help/ModuleHelpData.cpp):
  a sequencer's reset takes effect on the next clock, with loop off it
  stops at the last step, its link output goes high "whenever the
  sequencer goes beyond step number 16" (the next one taking over on the
  clock after the 16th step rests on that, the one premise no text settles;
  g2ools' converter to the G2, nord/convert/seq.py, uses a loop-off
  16-step sequencer's Link output unchanged); the clock divider "can be
  used for dividing incoming clock pulses by a factor", 1 to 128, and its
  Rst "will reset the counter"; the event sequencer sends a pulse on the
  steps whose trigger buttons are on; OscC is a sine with keyboard
  tracking of one semitone a key, coarse C-1 to G9 (8.18 Hz to 12540 Hz,
  so value 69 is A4 at 440 Hz) and fine tuning of +/- half a semitone in
  128 steps; mixer inputs are linear attenuators [Type I]; a logic input
  takes any signal above 0 units as high.
- How 2.10 stores what 3.0 stores otherwise: as the maker's editor 3.03
  writes it, where the two public readers that convert 2.10 agree,
  Animatek NME after 0.21 (source/model/PchFileIO.cpp, kLegacyParamFixes,
  tests/test_pch_legacy210.cpp) and g2ools (nord/nm1/file.py,
  update_module_params): the switches after a module's last P line packed
  in BP0, lowest bit first (an event sequencer's 32 steps, a control
  sequencer's loop); OscC's mute inverted, 1 for sounding. Where they
  differ, a form both read alike: the output a 4Output, which stores no
  destination (see player()). The event sequencer's P1, "active" in the
  module table, is its loop switch (g2ools nord/nm1/modules.py names it
  Loop). docs/patch-format.md tells the rules module by module.
- The 2.10 text layout (header keys, [Voices], Col=/Row=, the cable lines
  Im/Ih/Ic, [Knobs]): the public 2.10 patches of Keith R. Crosley,
  http://www.gehenna.com/modular/ (FMExample2.pch, FMExample3.pch,
  WindUpToy.pch). A cable is written at its input: Im<n> is the source
  module, Ih<n> its connector (64 + output index for an output, or the index
  of an input it is chained from), Ic<n> the cable colour.
"""
import csv
import math
import pathlib
import struct
import sys
import typing

ROOT = pathlib.Path(__file__).resolve().parent.parent


def listed_sets() -> tuple[int, list[tuple[str, str]]]:
    """templates/sets.txt: the templates of a set, and each set's folder and source."""
    parts, sets = 0, []
    for line in (ROOT / "templates" / "sets.txt").read_text(encoding="ascii").splitlines():
        words = line.split()
        if words[:1] == ["parts"]:
            parts = int(words[1])
        elif words[:1] == ["set"]:
            sets.append((words[1], words[2]))
    return parts, sets


PARTS, SETS = listed_sets()
SEQUENCERS = 31  # 32 would leave no room on the zero page for the counter
STEPS = 16
FILLED = STEPS - 1  # the 16th step is the rest
MIXER_INPUTS = 8


class TemplateSet(typing.NamedTuple):
    """A set of four parts for one reading of the sequencers' link and reset."""
    folder: str          # where the set is installed, named for its readings
    readings: str        # what its notes say it is for
    sequencers: tuple    # a part's sequencers, parts 1 to 4
    clocks: int          # clocks a sequencer takes before the next one starts
    divider: int         # the counter's divider, the same in every part
    starts: tuple        # the event sequencer's active step in each part
    chain: str = "link"  # what starts the sequencers after the first


# Every part starts the same way, part 1 too: the key's gate resets a clock
# divider by N and an event sequencer clocked by it, whose one active step
# m starts the part. However the divider counts (a pulse at its end or its
# start, or both edges, its output toggling, so that it first rises after
# N/2), its later pulses come N clocks apart and the event sequencer takes
# them as the others, so the parts start N * (m - 1) clocks apart in every
# reading; only the latency from the key differs, alike in every part. The
# seam, the rest clocks between a part's last value and the next part's
# first, has room for slots that get the key a clock apart and clocks in
# other phases, a clock more or less each way, without two parts sounding at
# once.
#
# Link high on step 16, a reset with a clock on the next clock: each
# sequencer takes 16 clocks, its rest heard. Parts 500 clocks apart (125 *
# 4): the 496 of a part and a seam of 5 rest clocks. No divider of 128 or
# less and step gap that fits four parts in 15 steps gives a seam of 2 to 4
# beside 31 sequencers a part.
NEXT_CLOCK = TemplateSet("step16-next-clock", "link on step 16, reset on the next clock",
                         (SEQUENCERS,) * PARTS, STEPS, 125, (1, 5, 9, 13))
# Link high on step 16, a reset with a clock on that same clock: the next
# sequencer starts on the clock that brings the one before to its rest, so
# each takes 15 clocks and a part as many as it holds values, 465. Parts
# 468 clocks apart (117 * 4): a seam of 3 rest clocks.
SAME_CLOCK = TemplateSet("step16-same-clock", "link on step 16, reset on the same clock",
                         (SEQUENCERS,) * PARTS, FILLED, 117, (1, 5, 9, 13))
# Any reading, the link high only beyond step 16 too: no link is used. A
# fast counter, a divider by 16 and seven event sequencers of two rows,
# starts each sequencer of a part from a row of its own, sequencer n on step
# n + 1, 16 clocks after the one before (the rows' pulses come between
# clocks or with the counted edge, alike for every sequencer). No row is on
# step 1, which a reset brings the event sequencer to and which may send
# nothing then, nor on its last step, where it stops: 14 sequencers a part.
# The part's counter starts the fast one, from step 2, 4, 6 or 8, parts 226
# clocks apart (113 * 2): 14 sequencers of 16 clocks and a seam of 3 rest
# clocks. The key's gate, which may hold a divider at 0 for as long as it is
# high, resets neither divider: a key pulse, an event sequencer on the
# clock with step 2 on, resets the part's divider and its start half a
# clock, two clocks after the key. 840 values, zeropage 78%.
ANY_READING = TemplateSet("any-reading", "any; the link output is not used",
                          (14,) * PARTS, STEPS, 113, (2, 4, 6, 8), "counter")
# The key pulse's active step and the fast counter's first.
KEY_PULSE_STEP = 2
FAST_FIRST_STEP = 2

# Module types of the module table.
KEYBOARD, OSC_C, CTRL_SEQ, MIXER8, OUTPUT4, CLK_DIV, EVENT_SEQ = 1, 9, 91, 40, 3, 69, 17


def module_heights() -> dict[int, int]:
    """Heights on the editor grid, in rows, by type: the module table's
    (patch/ModuleTable.cpp), as patch/ModuleTable.tsv carries it."""
    with open(ROOT / "patch" / "ModuleTable.tsv", encoding="utf-8", newline="") as table:
        rows = csv.DictReader(table, delimiter="\t")
        return {int(row["type"]): int(row["height"]) for row in rows if int(row["height"]) > 0}


HEIGHT = module_heights()
# Cable colours as the 2.10 patches write them, by signal.
AUDIO, CONTROL, LOGIC = 0, 1, 2
OUT = 64  # Ih of an output connector: 64 + its index
KEYBOARD_GATE, SEQ_LINK = 1, 2  # output indices

REST = 64  # a bipolar step of 0 units

# The start of a part: the key's gate resets the divider and the event
# sequencer, which takes one step for each of the divider's pulses and
# starts the part from its one active step m, N * m clocks after the key
# when the divider's first pulse comes after N clocks.
START_STEPS = 16

# The clock: with keyboard tracking on, OscC plays its coarse pitch at E4
# (MIDI note 64) and moves a semitone a key. C4 is to play 8 kHz, one step a
# cycle: 12 * log2(8000 / 440) = 50.21 semitones above A4 at C4, so coarse
# 69 + 50 + (64 - 60) = 123 and fine 64 + round(0.21 * 128) = 91.
CLOCK_KEY = 60
CLOCK_RATE = 8000.0


def clock_setting() -> tuple[int, int]:
    """(coarse, fine) of OscC that plays CLOCK_RATE at CLOCK_KEY."""
    semitones = 12 * math.log2(CLOCK_RATE / 440.0) + 69 + (64 - CLOCK_KEY)
    coarse = math.floor(semitones)
    return coarse, 64 + round((semitones - coarse) * 128)


def first_step(kind: TemplateSet, part: int, seq: int) -> int:
    """The sample step (from 1) a sequencer's P0 holds."""
    return (sum(kind.sequencers[:part - 1]) + seq - 1) * FILLED + 1


def wait(kind: TemplateSet, part: int) -> int:
    """The clocks from the key to the pulse that starts part, the divider's first after N clocks."""
    return kind.divider * kind.starts[part - 1]


def seam(kind: TemplateSet, part: int) -> int:
    """The rest clocks between the last value of part and the first of the next."""
    apart = wait(kind, part + 1) - wait(kind, part)
    return apart - kind.sequencers[part - 1] * kind.clocks + (kind.clocks - FILLED)


def mixer_tree(first_module: int, sequencers: int) -> list[tuple[int, list[int]]]:
    """(module, sources) of each mixer, level by level, down to one."""
    mixers = []
    sources = list(range(1, sequencers + 1))
    module = first_module
    while len(sources) > 1:
        level = []
        for i in range(0, len(sources), MIXER_INPUTS):
            mixers.append((module, sources[i:i + MIXER_INPUTS]))
            level.append(module)
            module += 1
        sources = level
    return mixers


def header(name: str) -> list[str]:
    return [
        "[Header]",
        "Info=Clavia Nord Modular patch file",
        "Version=Nord Modular patch 2.10",
        f"Name={name}",
        "KbRangeMin=0",
        "KbRangeMax=127",
        "VelRangeMin=0",
        "VelRangeMax=127",
        "BendRange=1",
        "PMMode=0",
        "PMTime=0",
        "Voices=1",
        "Cable0=1",
        "Cable1=1",
        "Cable2=1",
        "Cable3=1",
        "Morph0=1",
        "Morph1=1",
        "Morph2=1",
        "Morph3=1",
        "Sustain=1",
        "OctShift=2",
        "Retrig=1",
        "",
        "[Voices]",
        # The value every public 2.10 patch has for a voice.
        "0=4210752",
        "",
    ]


def module(index: int, kind: int, name: str, col: int, row: int) -> list[str]:
    return [f"[Module {index}]", f"Type={kind}", f"Name={name}", f"Col={col}", f"Row={row}"]


def cable(inp: int, source: int, connector: int, colour: int) -> list[str]:
    return [f"Im{inp}={source}", f"Ih{inp}={connector}", f"Ic{inp}={colour}"]


def event_sequencer(rows: tuple[set[int], set[int]]) -> list[str]:
    """The keys of an event sequencer of 16 steps, loop off, both rows in
    trigger mode, whose rows have the steps (from 1) of rows on.

    2.10 stores it as the maker's editor writes it: P0 to P3 (length, loop,
    the rows' gate modes), and the 32 step switches after the last P packed
    in BP0, row 1's step s in bit s - 1 and row 2's in bit 15 + s. Both
    public readers of 2.10 read the steps from there: Animatek NME after
    0.21 (source/model/PchFileIO.cpp: "The on/off switches after the last
    P ... come packed in BP0, the first in its lowest bit"; its test
    tests/test_pch_legacy210.cpp, Thumper's "BP0=1151602961") and g2ools
    (nord/nm1/file.py: "event seq has bp0 as triggers"), which takes them
    from BP0 whatever P lines say. The loop stays a P line, P1, which both
    read alike (g2ools names it Loop)."""
    bits = sum(1 << (step - 1) for step in rows[0]) + sum(1 << (15 + step) for step in rows[1])
    return [f"P0={START_STEPS - 1}", "P1=0", "P2=0", "P3=0", f"BP0={bits}"]


def start_sequencer(index: int, name: str, col: int, row: int, active: tuple[int, int],
                    clock: tuple[int, int], reset: tuple[int, int]) -> list[str]:
    """An event sequencer that starts sequencers: active, the one step on in
    each row (0: none); clock and reset, the module and output connector of
    each."""
    lines = module(index, EVENT_SEQ, name, col, row)
    lines += event_sequencer(tuple({step} if step else set() for step in active))
    lines += cable(0, *clock, LOGIC)
    lines += cable(1, *reset, LOGIC)
    lines.append("")
    return lines


def counter(kind: TemplateSet, part: int, first_module: int, reset: tuple[int, int], clock: int) -> list[str]:
    """The divider and the event sequencer that start a part, both reset by
    reset, the module and output connector of the key's gate or pulse."""
    divider, start = first_module, first_module + 1
    active = kind.starts[part - 1]
    row = HEIGHT[OUTPUT4]
    lines = module(divider, CLK_DIV, "Count", 5, row)
    lines.append(f"P0={kind.divider - 1}")  # the divider counts from 1
    lines += cable(0, clock, OUT + 0, AUDIO)  # the clock the sequencers follow
    lines += cable(1, *reset, LOGIC)  # a key starts the count
    lines.append("")
    # Row 1 starts the part: its first sequencer, or the fast counter.
    lines += start_sequencer(start, f"Start at {wait(kind, part)}", 5, row + HEIGHT[CLK_DIV], (active, 0),
                             (divider, OUT + 0), reset)
    return lines


def key_pulse(index: int, keyboard: int, clock: int) -> list[str]:
    """An event sequencer on the clock, reset by the key's gate, whose one
    active step, not step 1, gives half a clock's pulse two clocks after the
    key."""
    row = HEIGHT[OUTPUT4] + HEIGHT[CLK_DIV] + HEIGHT[EVENT_SEQ]
    return start_sequencer(index, "Key pulse", 5, row, (KEY_PULSE_STEP, 0), (clock, OUT + 0),
                           (keyboard, OUT + KEYBOARD_GATE))


def player(sequencers: int, names: list[str], steps: list[int], resets: list[tuple[int, int]],
           clock: tuple[int, int, int]) -> tuple[list[str], int]:
    """The sequencers, keyboard, clock, mixers and output of a patch.

    names and steps: each sequencer's name and its 16 steps; resets: the
    module and output connector that reset each sequencer; clock: OscC's
    coarse, fine and keyboard tracking. Gives the lines and the output's
    module number."""
    keyboard, osc = sequencers + 1, sequencers + 2
    mixers = mixer_tree(osc + 1, sequencers)
    output = mixers[-1][0] + 1
    lines = []
    # Sequencers: four columns of eight, in playing order down each column.
    for seq in range(1, sequencers + 1):
        col, row = (seq - 1) // 8, (seq - 1) % 8 * HEIGHT[CTRL_SEQ]
        lines += module(seq, CTRL_SEQ, names[seq - 1], col, row)
        lines += [f"P{s}={steps[s]}" for s in range(FILLED)]
        # Closes the block (all 16 steps); the lines after it take no value:
        # the 16th step, bipolar, then loop off. 2.10 keeps the loop, the
        # switch after the last P, in BP0 (NME after 0.21, PchFileIO.cpp:
        # "its loop" among the switches "packed in BP0"; g2ools,
        # nord/nm1/file.py, takes the loop of types 15, 90 and 91 from BP0,
        # on when it is not 0, and cannot read such a sequencer without it).
        # No P18 line: NME would take the loop from it, g2ools from BP0.
        lines += ["P16=15", f"P15={steps[FILLED]}", "P17=0", "BP0=0"]
        if seq == 1:
            lines += cable(0, osc, OUT + 0, AUDIO)  # one step a cycle
        else:
            lines += cable(0, seq - 1, 0, AUDIO)  # chained clock input
        lines += cable(1, *resets[seq - 1], LOGIC)
        lines.append("")

    lines += module(keyboard, KEYBOARD, "Keyboard", 4, 0)
    lines.append("")
    coarse, fine, tracking = clock
    lines += module(osc, OSC_C, "Clock", 4, HEIGHT[KEYBOARD])
    # coarse; fine; keyboard tracking; no pitch mod, no FM; sounding: 2.10
    # stores OscC's mute inverted, 1 for sounding (NME after 0.21,
    # kLegacyParamFixes, "OscC" InvertedMute; g2ools, nord/nm1/file.py,
    # "mutereversed", type 9). NME 0.17 and earlier read it as it stands,
    # muted.
    lines += [f"P0={coarse}", f"P1={fine}", f"P2={tracking}", "P3=0", "P4=0", "P5=1", ""]

    row = HEIGHT[KEYBOARD] + HEIGHT[OSC_C]
    for number, (index, sources) in enumerate(mixers):
        lines += module(index, MIXER8, f"Mix {number + 1}", 4, row)
        row += HEIGHT[MIXER8]
        # 100 of 127 each (linear): a full-scale step of 64 units leaves the
        # two levels at about 40, nothing in the path amplifies; -6 dB off.
        lines += [f"P{i}=100" for i in range(MIXER_INPUTS)] + ["P8=0"]
        for inp, source in enumerate(sources):
            lines += cable(inp, source, OUT + 0, CONTROL if source <= sequencers else AUDIO)
        lines.append("")

    # The output: a 4Output, whose inputs 1 and 2 are outputs 1 and 2, so
    # that no destination is stored. The readers differ on a 2Output's:
    # NME after 0.21 takes 2.10's as counted from 1 ("1 = 1/2",
    # PchFileIO.cpp), g2ools as it stands (nord/convert/inout.py), 1 being
    # outputs 3/4 to it; no value is outputs 1/2 to both and to the maker's
    # editor.
    lines += module(output, OUTPUT4, "Out", 5, 0)
    lines += ["P0=100"]  # level
    lines += cable(0, mixers[-1][0], OUT + 0, AUDIO)
    lines += cable(1, output, 0, AUDIO)  # output 2 chained from output 1
    lines.append("")
    return lines, output


def fast_counter(sequencers: int, first_module: int, reset: tuple[int, int], clock: int) -> list[str]:
    """The divider by 16 and the event sequencers that start each sequencer.

    Sequencer n is reset by a row whose one active step is n + 1, so that
    it starts 16 * (n - 1) clocks after the first; each event sequencer has
    two rows, for two sequencers."""
    divider = first_module
    lines = module(divider, CLK_DIV, "Every 16", 6, 0)
    lines.append(f"P0={STEPS - 1}")
    lines += cable(0, clock, OUT + 0, AUDIO)
    lines += cable(1, *reset, LOGIC)
    lines.append("")
    for number in range((sequencers + 1) // 2):
        first = 1 + 2 * number  # the sequencer of row 1
        rows = (first + FAST_FIRST_STEP - 1, first + FAST_FIRST_STEP if first + 1 <= sequencers else 0)
        name = f"Start {first}" + (f"-{first + 1}" if first + 1 <= sequencers else "")
        lines += start_sequencer(divider + 1 + number, name, 6, HEIGHT[CLK_DIV] + number * HEIGHT[EVENT_SEQ], rows,
                                 (divider, OUT + 0), reset)
    return lines


def template(kind: TemplateSet, part: int, counted: bool = True) -> str:
    """Part part of kind; counted False leaves out the counter, so that it starts with the key."""
    sequencers = kind.sequencers[part - 1]
    keyboard, osc = sequencers + 1, sequencers + 2
    names = []
    for seq in range(1, sequencers + 1):
        first = first_step(kind, part, seq)
        names.append(f"Steps {first}-{first + FILLED - 1}")
    output = mixer_tree(osc + 1, sequencers)[-1][0] + 1
    gate = (keyboard, OUT + KEYBOARD_GATE)
    # The part's start: the counter's row 1, or the key.
    start = (output + 2, OUT + 0) if counted else gate
    if kind.chain == "link":
        # Sequencer 1 from the start, each later one from the link of the one before.
        resets = [start] + [(seq, OUT + SEQ_LINK) for seq in range(1, sequencers)]
    else:
        # Each sequencer from a row of the fast counter, which the start resets.
        fast = output + (3 if counted else 1)
        resets = [(fast + 1 + (seq - 1) // 2, OUT + (seq - 1) % 2) for seq in range(1, sequencers + 1)]
    coarse, fine = clock_setting()
    body, output = player(sequencers, names, [64] * FILLED + [REST], resets, (coarse, fine, 1))
    lines = header(f"Tindrel2 part {part}") + body
    # With the fast counter, a key pulse after it resets the part's counter.
    pulse = output + 3 + 1 + (sequencers + 1) // 2
    if counted:
        lines += counter(kind, part, output + 1, gate if kind.chain == "link" else (pulse, OUT + 0), osc)
    if kind.chain != "link":
        lines += fast_counter(sequencers, output + (3 if counted else 1), start, osc)
        if counted:
            lines += key_pulse(pulse, keyboard, osc)

    when = f"{wait(kind, part)} clocks after the key" if counted else "at once"
    last = first_step(kind, part, sequencers) + FILLED - 1
    lines += ["[Knobs]", f"M0={output}", "P0=0", ""]  # knob 1: the output level
    lines += [
        "[Notes]",
        "Count=5",
        f"L0=Tindrel2 example template, part {part} of 4, slot {'ABCD'[part - 1]}:",
        f"L1=sample steps {first_step(kind, part, 1)} to {last}, {when}.",
        "L2=Play slots A-D layered, press C4: 8 kHz.",
        "L3=Knob 1 sets the output level.",
        f"L4=Readings: {kind.readings}.",
        "",
    ]
    return "".join(line + "\r\n" for line in lines)


# The probe: one slot, one key. Its 31 sequencers are chained as in a
# template and clocked at PROBE_RATE whatever the key; each holds a square
# wave of 4 clocks a cycle, high (+63 units) for 2 and 0 for 2, its 16th step
# a 0 of the wave. Link on step 16, reset on the next clock: each sequencer
# takes 16 clocks, the wave runs on unbroken, a clean tone of PROBE_RATE / 4
# for 31 * 16 clocks. Reset on the same clock: each takes 15, so every 15
# clocks a cycle is a clock short, and the tone buzzes at PROBE_RATE / 15 for
# 31 * 15 clocks. Link only beyond step 16: sequencer 1 plays its 15 clocks
# and the chain stops, a click.
PROBE_RATE = 1000.0
PROBE_WAVE = [127, 127, 64, 64] * 4


def probe() -> str:
    semitones = 12 * math.log2(PROBE_RATE / 440.0) + 69
    coarse = math.floor(semitones)
    fine = 64 + round((semitones - coarse) * 128)
    sequencers = SEQUENCERS
    names = [f"Probe {seq}" for seq in range(1, sequencers + 1)]
    resets = [(sequencers + 1, OUT + KEYBOARD_GATE)] + [(seq, OUT + SEQ_LINK) for seq in range(1, sequencers)]
    body, output = player(sequencers, names, PROBE_WAVE, resets, (coarse, fine, 0))
    lines = header("Tindrel2 probe") + body
    lines += ["[Knobs]", f"M0={output}", "P0=0", ""]
    lines += [
        "[Notes]",
        "Count=6",
        "L0=Tindrel2 probe: load into one slot, press any key, listen.",
        "L1=A clean tone, half a second: link on step 16, reset on the next clock.",
        "L2=A buzzing tone, half a second: link on step 16, reset on the same clock.",
        "L3=A click, then nothing: link only beyond step 16.",
        "L4=Then take the templates of the folder named for those readings.",
        "L5=Knob 1 sets the output level.",
        "",
    ]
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


def wave_file(raw: bytes) -> bytes:
    """The raw sample as a WAV file, 16-bit PCM, mono, 8000 Hz: each
    unsigned byte b as the sample (b - 128) * 256: the same hit, for
    trying the converter's audio input (which scales its peak to full, so
    its bytes come out a little louder than the raw file's). Written field
    by field, with nothing that varies from one run to the next."""
    data = b"".join(((b - 128) * 256).to_bytes(2, "little", signed=True) for b in raw)
    rate, channels, bits = 8000, 1, 16
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write_set(kind: TemplateSet, folder: pathlib.Path, counted: bool = True) -> None:
    for part in range(1, PARTS + 1):
        (folder / f"{part}Template.pch").write_bytes(template(kind, part, counted).encode("ascii"))


def main() -> None:
    # --at-once DIR writes only the four templates of the first set, into
    # DIR, without the counter: each part starts with the key, as the
    # preview's tests need of a set whose parts sound on top of each other.
    if sys.argv[1:2] == ["--at-once"] and len(sys.argv) == 3:
        write_set(NEXT_CLOCK, pathlib.Path(sys.argv[2]), counted=False)
        return
    if len(sys.argv) != 1:
        sys.exit("usage: make-examples.py [--at-once DIR]")
    # Each set where templates/sets.txt takes it from: the first in
    # templates/ itself, the one a build puts beside the programs; the
    # others in a folder of their own.
    kinds = {kind.folder: kind for kind in (NEXT_CLOCK, SAME_CLOCK, ANY_READING)}
    for folder, source in SETS:
        (ROOT / "templates" / source).mkdir(exist_ok=True)
        write_set(kinds[folder], ROOT / "templates" / source)
    (ROOT / "templates" / "Probe.pch").write_bytes(probe().encode("ascii"))
    (ROOT / "examples" / "drum.raw").write_bytes(sample())
    (ROOT / "examples" / "drum.wav").write_bytes(wave_file(sample()))


if __name__ == "__main__":
    main()
