#!/usr/bin/env python3
"""Writes the example templates and the example sample.

    scripts/make-examples.py                 templates/, examples/drum.raw and
                                             examples/drum.wav
    scripts/make-examples.py --at-once DIR   DIR/1Template.pch to 4Template.pch
                                             without the counter: every part
                                             starts with the key

Each template is one part of a sample player in the Nord Modular (first
generation) text format "Nord Modular patch 2.10", lines ending with CR LF.
The four go into slots A to D and are played layered, so that every slot
gets the same key: part k waits from the key's gate for as many clocks of
its own clock oscillator as parts 1 to k-1 take, then plays once.

- [Header] with the patch's settings (one voice, the whole keyboard and
  velocity range), and [Voices] with its one voice;
- modules 1 to 31: control sequencers (type 91, CtrlSeq). Each section opens
  with "Type=91" and holds the steps P0= to P14=; P16=15 (all 16 steps)
  closes the block, so the converter fills 15 values per sequencer, 465 per
  template. After that line come the 16th step P15=64 (0 units, bipolar: a
  rest the run does not fill), P17=0 (bipolar), P18=0 and BP0=0 (loop off),
  then the cables;
- module 32: the keyboard (type 1);
- module 33: a sine oscillator (type 9, OscC) whose pitch follows the
  keyboard; it clocks sequencer 1, whose clock input is chained on to the
  next sequencer's and so on, one step per cycle: C4 (middle C, MIDI note
  60) plays the sample at 8 kHz (see CLOCK_KEY);
- the link output of each sequencer resets the next; the last one links
  to nothing. A part thus takes 16 clocks a sequencer, 496 (PART_CLOCKS);
- eight-input mixers (type 40) sum the 31 sequencer outputs into the audio
  output (type 4, 2Output) to outputs 1/2, left and right; knob 1 sets the
  output level;
- in part 1 the keyboard's gate resets sequencer 1, so the key starts it;
- in parts 2 to 4 a clock divider (type 69, ClkDiv) counts the clock by
  124, and an event sequencer (type 17, EventSeq, loop off) steps on each of
  its pulses; the key's gate resets both. The event sequencer's one active
  step, 4 * (k - 1), resets sequencer 1 on clock 496 * (k - 1), so part k
  plays from the next clock on, right after part k-1's last rest. Its
  later steps are off and it stops at its last, so a key starts each part
  once.

What the synthesizer's DSP can take, summed over these modules from the
published per-module figures (the DSP table, ModuleResources.cpp) and rounded
up to whole percents as tindrel2-convert --check shows them: part 1 cycles
62%, progMem 40%, xmem 20%, ymem 49%, zeropage 91%, dynmem 42%; parts 2 to
4 cycles 65%, progMem 42%, xmem 21%, ymem 50%, zeropage 96%, dynmem 44%.
With 32 sequencers the counter would take the zero page to 98%, past the
96% the tests allow.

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
- How 2.10 stores what 3.0 stores otherwise: the public readers of 2.10,
  Animatek NME (source/model/PchFileIO.cpp: a destination of 2Output counts
  from 1, 0 is off; each P line is looked up by its name) and g2ools
  (nord/nm1/file.py: the loop of types 15, 90 and 91 from a BP0 line, which
  it needs; the mute of OscC, type 9, stored the other way round, 1 for
  sounding). The event sequencer's P1, "active" in the module table, is
  its loop switch (g2ools nord/nm1/modules.py names it Loop); it is off,
  and BP0=0 is written for it too, as for the control sequencers.
- The 2.10 text layout (header keys, [Voices], Col=/Row=, the cable lines
  Im/Ih/Ic, [Knobs]): the public 2.10 patches of Keith R. Crosley,
  http://www.gehenna.com/modular/ (FMExample2.pch, FMExample3.pch,
  WindUpToy.pch). A cable is written at its input: Im<n> is the source
  module, Ih<n> its connector (64 + output index for an output, or the index
  of an input it is chained from), Ic<n> the cable colour.
"""
import math
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PARTS = 4
SEQUENCERS = 31  # 32 would leave no room on the zero page for the counter
STEPS = 16
FILLED = STEPS - 1  # the 16th step is the rest
MIXER_INPUTS = 8
# Clocks a part takes from its first step to the end of its last rest: 16
# a sequencer, as its link starts the next on the clock after its 16th step.
PART_CLOCKS = SEQUENCERS * STEPS

# Module types of the module table.
KEYBOARD, OSC_C, CTRL_SEQ, MIXER8, OUTPUT2, CLK_DIV, EVENT_SEQ = 1, 9, 91, 40, 4, 69, 17
# Heights on the editor grid, in rows (module table).
HEIGHT = {KEYBOARD: 2, OSC_C: 4, CTRL_SEQ: 7, MIXER8: 4, OUTPUT2: 3, CLK_DIV: 2, EVENT_SEQ: 5}
# Cable colours as the 2.10 patches write them, by signal.
AUDIO, CONTROL, LOGIC = 0, 1, 2
OUT = 64  # Ih of an output connector: 64 + its index
KEYBOARD_GATE, SEQ_LINK = 1, 2  # output indices

KEYBOARD_MODULE = SEQUENCERS + 1
CLOCK = SEQUENCERS + 2
REST = 64  # a bipolar step of 0 units

# The wait of part k: the divider passes on every 124th clock, and the event
# sequencer, reset by the key's gate like the divider, takes one step for
# each of those and starts the part from its one active step, step
# 4 * (k - 1): 124 * 4 = 496 clocks a part before it.
COUNT_BY = 124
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


def first_step(part: int, seq: int) -> int:
    """The sample step (from 1) a sequencer's P0 holds."""
    return (part - 1) * SEQUENCERS * FILLED + (seq - 1) * FILLED + 1


def start_step(part: int) -> int:
    """The active step of part's event sequencer: the part's wait over COUNT_BY."""
    wait = (part - 1) * PART_CLOCKS
    assert wait % COUNT_BY == 0 and wait // COUNT_BY < START_STEPS, "no wait of whole steps"
    return wait // COUNT_BY


def mixer_tree(first_module: int) -> list[tuple[int, list[int]]]:
    """(module, sources) of each mixer, level by level, down to one."""
    mixers = []
    sources = list(range(1, SEQUENCERS + 1))
    module = first_module
    while len(sources) > 1:
        level = []
        for i in range(0, len(sources), MIXER_INPUTS):
            mixers.append((module, sources[i:i + MIXER_INPUTS]))
            level.append(module)
            module += 1
        sources = level
    return mixers


def header(part: int) -> list[str]:
    return [
        "[Header]",
        "Info=Clavia Nord Modular patch file",
        "Version=Nord Modular patch 2.10",
        f"Name=Tindrel2 part {part}",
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


def counter(part: int, first_module: int) -> list[str]:
    """The divider and the event sequencer that start a later part."""
    divider, start = first_module, first_module + 1
    row = HEIGHT[OUTPUT2]
    lines = module(divider, CLK_DIV, "Count", 5, row)
    lines.append(f"P0={COUNT_BY - 1}")  # the divider counts from 1
    lines += cable(0, CLOCK, OUT + 0, AUDIO)  # the clock the sequencers follow
    lines += cable(1, KEYBOARD_MODULE, OUT + KEYBOARD_GATE, LOGIC)  # a key starts the count
    lines.append("")
    lines += module(start, EVENT_SEQ, f"Start at {(part - 1) * PART_CLOCKS}", 5, row + HEIGHT[CLK_DIV])
    # 16 steps; loop off (P1, and BP0 as 2.10 readers may take it); both
    # rows in trigger mode; then the steps of rows 1 and 2, one of them on.
    lines += [f"P0={START_STEPS - 1}", "P1=0", "P2=0", "P3=0"]
    lines += [f"P{4 + s}={int(s + 1 == start_step(part))}" for s in range(START_STEPS)]
    lines += [f"P{4 + START_STEPS + s}=0" for s in range(START_STEPS)]
    lines.append("BP0=0")
    lines += cable(0, divider, OUT + 0, LOGIC)
    lines += cable(1, KEYBOARD_MODULE, OUT + KEYBOARD_GATE, LOGIC)
    lines.append("")
    return lines


def template(part: int, counted: bool = True) -> str:
    """Part part; counted False leaves out the counter, so that it starts with the key."""
    lines = header(part)
    waits = counted and part > 1
    mixers = mixer_tree(CLOCK + 1)
    output = mixers[-1][0] + 1
    start = output + 2  # the event sequencer, after the divider
    # Sequencers: four columns of eight, in playing order down each column.
    for seq in range(1, SEQUENCERS + 1):
        first = first_step(part, seq)
        col, row = (seq - 1) // 8, (seq - 1) % 8 * HEIGHT[CTRL_SEQ]
        lines += module(seq, CTRL_SEQ, f"Steps {first}-{first + FILLED - 1}", col, row)
        lines += [f"P{s}=64" for s in range(FILLED)]
        # Closes the block (all 16 steps); the lines after it take no value:
        # the rest, bipolar, loop off (P18, and BP0 as 2.10 readers take it).
        lines += ["P16=15", f"P15={REST}", "P17=0", "P18=0", "BP0=0"]
        if seq == 1:
            lines += cable(0, CLOCK, OUT + 0, AUDIO)  # one step a cycle
            if not waits:
                lines += cable(1, KEYBOARD_MODULE, OUT + KEYBOARD_GATE, LOGIC)  # a key starts it
            else:
                lines += cable(1, start, OUT + 0, LOGIC)  # the counter starts it
        else:
            lines += cable(0, seq - 1, 0, AUDIO)  # chained clock input
            lines += cable(1, seq - 1, OUT + SEQ_LINK, LOGIC)  # reset from the link output
        lines.append("")

    lines += module(KEYBOARD_MODULE, KEYBOARD, "Keyboard", 4, 0)
    lines.append("")
    coarse, fine = clock_setting()
    lines += module(CLOCK, OSC_C, "Clock", 4, HEIGHT[KEYBOARD])
    # coarse; fine; keyboard tracking on; no pitch mod, no FM; sounding
    # (2.10 stores this switch as on, where 3.0 has a mute)
    lines += [f"P0={coarse}", f"P1={fine}", "P2=1", "P3=0", "P4=0", "P5=1", ""]

    row = HEIGHT[KEYBOARD] + HEIGHT[OSC_C]
    for number, (index, sources) in enumerate(mixers):
        lines += module(index, MIXER8, f"Mix {number + 1}", 4, row)
        row += HEIGHT[MIXER8]
        # 100 of 127 each (linear): a full-scale step of 64 units leaves the
        # two levels at about 40, nothing in the path amplifies; -6 dB off.
        lines += [f"P{i}=100" for i in range(MIXER_INPUTS)] + ["P8=0"]
        for inp, source in enumerate(sources):
            lines += cable(inp, source, OUT + 0, CONTROL if source <= SEQUENCERS else AUDIO)
        lines.append("")

    lines += module(output, OUTPUT2, "Out", 5, 0)
    lines += ["P0=100", "P1=1"]  # level; outputs 1/2 (2.10 counts from 1, 0 is off)
    lines += cable(0, mixers[-1][0], OUT + 0, AUDIO)
    lines += cable(1, output, 0, AUDIO)  # right chained from left
    lines.append("")
    if waits:
        lines += counter(part, output + 1)

    wait = f"{(part - 1) * PART_CLOCKS} clocks after the key" if waits else "at once"
    lines += ["[Knobs]", f"M0={output}", "P0=0", ""]  # knob 1: the output level
    lines += [
        "[Notes]",
        "Count=4",
        f"L0=Tindrel2 example template, part {part} of 4, slot {'ABCD'[part - 1]}:",
        f"L1=sample steps {first_step(part, 1)} to {first_step(part, SEQUENCERS) + FILLED - 1}, {wait}.",
        "L2=Play slots A-D layered, press C4: 8 kHz.",
        "L3=Knob 1 sets the output level.",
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


def main() -> None:
    # --at-once DIR writes only the four templates, into DIR, without the
    # counter: each part starts with the key, as the preview's tests need of
    # a set whose parts sound on top of each other.
    if sys.argv[1:2] == ["--at-once"] and len(sys.argv) == 3:
        for part in range(1, PARTS + 1):
            path = pathlib.Path(sys.argv[2]) / f"{part}Template.pch"
            path.write_bytes(template(part, counted=False).encode("ascii"))
        return
    if len(sys.argv) != 1:
        sys.exit("usage: make-examples.py [--at-once DIR]")
    for part in range(1, PARTS + 1):
        (ROOT / "templates" / f"{part}Template.pch").write_bytes(template(part).encode("ascii"))
    (ROOT / "examples" / "drum.raw").write_bytes(sample())
    (ROOT / "examples" / "drum.wav").write_bytes(wave_file(sample()))


if __name__ == "__main__":
    main()
