#!/usr/bin/env bash
# tindrel2-convert.exe under wine against the Linux converter: the same
# messages, exit codes and outputs, byte for byte, for the same sample and
# templates, and the same --preview WAV; names outside ASCII in arguments,
# outputs and messages.
#   converter.sh WINDOWS_EXE LINUX_EXE TEMPLATE_DIR SAMPLE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
win_exe=$1 linux_exe=$2 templates=$3 sample=$4
if [[ ! -x $linux_exe ]]; then
    echo "the Linux converter $linux_exe is not built (build it first, or set TINDREL2_LINUX_CONVERTER)" >&2
    exit 1
fi
# The Windows side works on the prefix's drive C:, the Linux side in /tmp.
c=$WINEPREFIX/drive_c
name=tindrel2-convert-test-$$
wdir=$c/$name ldir=$(mktemp -d)
trap 'rm -rf "$wdir" "$ldir"' EXIT
for d in "$wdir" "$ldir"; do
    mkdir -p "$d/app" "$d/out" "$d/Ünïcödé ♪"
    cp "$templates"/[1-4]Template.pch "$d/app/"
    cp "$sample" "$d/drum.raw"
done
cp "$win_exe" "$wdir/app/tindrel2-convert.exe"
cp "$linux_exe" "$ldir/app/tindrel2-convert"
W="C:\\$name"
failures=0

# run SIDE INFILE OUTFILE ERRFILE ARGS...: the exit code in $status.
run() {
    local side=$1 in=$2 out=$3 err=$4
    shift 4
    status=0
    if [[ $side == win ]]; then
        wine_run "$in" "$out" "$err" "$wdir/app/tindrel2-convert.exe" "$@" || status=$?
    else
        "$ldir/app/tindrel2-convert" "$@" <"$in" >"$out" 2>"$err" || status=$?
    fi
}

# same CASE 'WINDOWS ARGS' 'LINUX ARGS' EXPECTED_STATUS [STDIN]: both sides
# with their own names; texts compared with the folders put back as "@"
# and backslashes as slashes.
same() {
    local case=$1 status_want=$4 input=${5:-/dev/null}
    local -a wargs largs
    eval "wargs=($2)"
    eval "largs=($3)"
    run win "$input" "$wdir/w.out" "$wdir/w.err" "${wargs[@]}"
    local wstatus=$status
    run linux "$input" "$ldir/l.out" "$ldir/l.err" "${largs[@]}"
    local lstatus=$status
    for f in out err; do
        sed -e "s|C:\\\\$name\\\\|@|g" -e 's|\\|/|g' "$wdir/w.$f" >"$wdir/w.$f.cmp"
        sed -e "s|$ldir/|@|g" "$ldir/l.$f" >"$ldir/l.$f.cmp"
        if ! cmp -s "$wdir/w.$f.cmp" "$ldir/l.$f.cmp"; then
            echo "FAIL $case: std$f differs"; diff "$wdir/w.$f.cmp" "$ldir/l.$f.cmp" || true
            failures=$((failures + 1))
        fi
    done
    if [[ $wstatus != "$status_want" || $lstatus != "$status_want" ]]; then
        echo "FAIL $case: exit $wstatus on Windows, $lstatus on Linux, $status_want wanted"
        failures=$((failures + 1))
    fi
}

# alone CASE 'WINDOWS ARGS' EXPECTED_STATUS EXPECTED_STDERR: the Windows
# side by itself, for names only Windows has; nothing on standard output.
alone() {
    local case=$1 status_want=$3 err_want=$4
    local -a wargs
    eval "wargs=($2)"
    run win /dev/null "$wdir/w.out" "$wdir/w.err" "${wargs[@]}"
    : >"$ldir/l.out"
    if [[ $status != "$status_want" || $(<"$wdir/w.err") != "$err_want" || -s $wdir/w.out ]]; then
        echo "FAIL $case: exit $status, $status_want wanted; standard error and output:"
        cat "$wdir/w.err" "$wdir/w.out"
        failures=$((failures + 1))
    fi
}

# The files in app/ and out/ of both sides, one name a line.
listing() {
    (cd "$wdir" && find app out | sort)
    (cd "$ldir" && find app out | sort)
}

# untouched CASE LISTING: the run of the case before never started: nothing
# on standard output, and app/ and out/ as LISTING has them (no output, no
# scratch file), on either side.
untouched() {
    local case=$1 before=$2
    if [[ -s $wdir/w.out || -s $ldir/l.out ]]; then
        echo "FAIL $case: messages on standard output"
        failures=$((failures + 1))
    fi
    if [[ $(listing) != "$before" ]]; then
        echo "FAIL $case: files made or removed"
        diff <(echo "$before") <(listing) || true
        failures=$((failures + 1))
    fi
}

# outputs_equal CASE SUBFOLDER NAME...: the outputs of both sides, byte for byte.
outputs_equal() {
    local case=$1 sub=$2
    shift 2
    for f in "$@"; do
        if [[ ! -f $wdir/$sub/$f ]] || ! cmp -s "$wdir/$sub/$f" "$ldir/$sub/$f"; then
            echo "FAIL $case: $sub/$f differs or is missing"
            failures=$((failures + 1))
        fi
    done
}

# warned CASE TEXT: the standard error of the case before, as compared.
warned() {
    if [[ $(<"$wdir/w.err.cmp") != "tindrel2-convert: $2" ]]; then
        echo "FAIL $1: standard error is:"
        cat "$wdir/w.err.cmp"
        failures=$((failures + 1))
    fi
}

same converts "'$W\\drum.raw' '$W\\out\\drum'" "'$ldir/drum.raw' '$ldir/out/drum'" 0
outputs_equal converts out 1drum.pch 2drum.pch 3drum.pch 4drum.pch
# --preview of the four outputs: the same WAV, byte for byte, and the same
# line; a file that is no patch refused alike.
same preview "--preview '$W\\out\\drum.wav' '$W\\out\\1drum.pch' '$W\\out\\2drum.pch' '$W\\out\\3drum.pch' '$W\\out\\4drum.pch'" \
    "--preview '$ldir/out/drum.wav' '$ldir/out/1drum.pch' '$ldir/out/2drum.pch' '$ldir/out/3drum.pch' '$ldir/out/4drum.pch'" 0
outputs_equal preview out drum.wav
same preview-key "--preview '$W\\out\\g4.wav' --key G4 '$W\\out\\1drum.pch' '$W\\out\\2drum.pch'" \
    "--preview '$ldir/out/g4.wav' --key G4 '$ldir/out/1drum.pch' '$ldir/out/2drum.pch'" 0
outputs_equal preview-key out g4.wav
same preview-refused "--preview '$W\\out\\x.wav' '$W\\drum.raw'" "--preview '$ldir/out/x.wav' '$ldir/drum.raw'" 2
# --format 3.0: the same bytes on both sides; --check reads the outputs
# of both formats alike, and --preview plays the 3.0 set as the 2.10 one.
same format30 "--format 3.0 '$W\\drum.raw' '$W\\out\\t'" "--format 3.0 '$ldir/drum.raw' '$ldir/out/t'" 0
outputs_equal format30 out 1t.pch 2t.pch 3t.pch 4t.pch
same check-patches "--check '$W\\out\\1t.pch' '$W\\out\\4drum.pch'" "--check '$ldir/out/1t.pch' '$ldir/out/4drum.pch'" 0
same preview30 "--preview '$W\\out\\t.wav' '$W\\out\\1t.pch' '$W\\out\\2t.pch' '$W\\out\\3t.pch' '$W\\out\\4t.pch'" \
    "--preview '$ldir/out/t.wav' '$ldir/out/1t.pch' '$ldir/out/2t.pch' '$ldir/out/3t.pch' '$ldir/out/4t.pch'" 0
outputs_equal preview30 out t.wav
if ! cmp -s "$ldir/out/t.wav" "$ldir/out/drum.wav"; then
    echo "FAIL preview30: the 3.0 set plays otherwise than the 2.10 one"
    failures=$((failures + 1))
fi
# A template 3.0 cannot hold (its keyboard made an OscA) is refused by
# name before anything is written.
for d in "$wdir" "$ldir"; do
    mkdir "$d/unmappable"
    cp "$templates"/[1-4]Template.pch "$d/unmappable/"
    sed -i 's/^Type=1\r$/Type=7\r/' "$d/unmappable/2Template.pch"
done
same format30-refused "--templates '$W\\unmappable' --format 3.0 '$W\\drum.raw' '$W\\out\\u'" \
    "--templates '$ldir/unmappable' --format 3.0 '$ldir/drum.raw' '$ldir/out/u'" 2
warned format30-refused "cannot write '@unmappable/2Template.pch' as Nord Modular patch 3.0: module 32 (OscA): the 3.0 form of its type is not known here"
if [[ -e $wdir/out/1u.pch || -e $ldir/out/1u.pch || -e $wdir/unmappable/Temp || -e $ldir/unmappable/Temp ]]; then
    echo "FAIL format30-refused: a file was written"
    failures=$((failures + 1))
fi
same non-ascii "'$W\\drum.raw' '$W\\Ünïcödé ♪\\♪ é'" "'$ldir/drum.raw' '$ldir/Ünïcödé ♪/♪ é'" 0
outputs_equal non-ascii "Ünïcödé ♪" "1♪ é.pch" "2♪ é.pch" "3♪ é.pch" "4♪ é.pch"
same stdin "- '$W\\out\\in'" "- '$ldir/out/in'" 0 "$sample"
outputs_equal stdin out 1in.pch 2in.pch 3in.pch 4in.pch
same missing-folder "'$W\\drum.raw' '$W\\nope\\x'" "'$ldir/drum.raw' '$ldir/nope/x'" 2
warned missing-folder "cannot create '@nope/1x.pch': Invalid filename (there is no folder '@nope')"
# A sample that is no plain file is refused before the run starts, which
# then leaves no file behind; the scratch file the failed run above left
# goes first, so that a new one would show.
rm -f "$wdir/app/Temp" "$ldir/app/Temp"
refused() {
    local before
    before=$(listing)
    same "$1" "$2" "$3" 2
    untouched "$1" "$before"
}
refused missing-sample "'$W\\gone.raw' '$W\\out\\x'" "'$ldir/gone.raw' '$ldir/out/x'"
refused sample-in-missing-folder "'$W\\nope\\s.raw' '$W\\out\\x'" "'$ldir/nope/s.raw' '$ldir/out/x'"
refused sample-is-a-folder "'$W\\out' '$W\\out\\x'" "'$ldir/out' '$ldir/out/x'"
refused empty-sample-name "'' '$W\\out\\x'" "'' '$ldir/out/x'"
before=$(listing)
alone sample-is-a-device "NUL '$W\\out\\x'" 2 "tindrel2-convert: 'NUL' is not a plain file"
untouched sample-is-a-device "$before"
same help "--help" "--help" 0
same version "--version" "--version" 0
same unknown-option "--bogus x y" "--bogus x y" 64
same no-operands "" "" 64
same check "--check" "--check" 0
# --check on templates of each kind: 2.10 with a block of other than 16
# values, 3.0, neither, and 2.10 with LF line ends.
for d in "$wdir" "$ldir"; do
    mkdir "$d/kinds"
    {
        printf '[Header]\r\nVersion=Nord Modular patch 2.10\r\n[Module 1]\r\nType=91\r\n'
        printf 'P%d=64\r\n' $(seq 0 15)
        printf 'P16=15\r\n[Module 2]\r\nType=91\r\nP0=1\r\nP16=15\r\n'
    } >"$d/kinds/1Template.pch"
    printf '[Header]\r\nVersion=Nord Modular patch 3.0\r\n0 127 0 127 \r\n[/Header]\r\n' >"$d/kinds/2Template.pch"
    printf 'Name=x\r\n' >"$d/kinds/3Template.pch"
    printf '[Header]\nVersion=Nord Modular patch 2.10\n' >"$d/kinds/4Template.pch"
done
same check-kinds "--templates '$W\\kinds' --check" "--templates '$ldir/kinds' --check" 0
# A refused name: an output that would be template 1 (letter case is the
# engine suite's concern).
same refused "'$W\\drum.raw' '$W\\app\\Template.pch'" "'$ldir/drum.raw' '$ldir/app/Template.pch'" 1
rm "$wdir/app/3Template.pch" "$ldir/app/3Template.pch"
same missing-template "'$W\\drum.raw' '$W\\out\\m'" "'$ldir/drum.raw' '$ldir/out/m'" 1
outputs_equal missing-template out 1m.pch 2m.pch

# The warnings on standard error: outputs an earlier run left beside this
# run's, an empty sample (a file, standard input), the folder --templates
# names when a template is missing there, and a folder that is missing or
# no folder.
for d in "$wdir" "$ldir"; do
    cp "$templates/3Template.pch" "$d/app/"
    head -c 10 "$sample" >"$d/short.raw"
    : >"$d/empty.raw"
    : >"$d/out/plain"
    mkdir "$d/partial"
    cp "$templates/1Template.pch" "$d/partial/"
done
same earlier-all "'$W\\drum.raw' '$W\\out\\e'" "'$ldir/drum.raw' '$ldir/out/e'" 0
same earlier-parts "'$W\\short.raw' '$W\\out\\e'" "'$ldir/short.raw' '$ldir/out/e'" 0
warned earlier-parts "@out/2e.pch to @out/4e.pch are from an earlier run; this run wrote @out/1e.pch"
outputs_equal earlier-parts out 1e.pch 2e.pch 3e.pch 4e.pch
same empty-sample "'$W\\empty.raw' '$W\\out\\em'" "'$ldir/empty.raw' '$ldir/out/em'" 0
warned empty-sample "the sample '@empty.raw' is empty, so no value is filled in"
same empty-stdin "- '$W\\out\\es'" "- '$ldir/out/es'" 0 "$ldir/empty.raw"
warned empty-stdin "the sample '-' is empty, so no value is filled in"
same templates-missing "--templates '$W\\partial' '$W\\drum.raw' '$W\\out\\p'" \
    "--templates '$ldir/partial' '$ldir/drum.raw' '$ldir/out/p'" 1
warned templates-missing "the templates are read from '@partial' (given with --templates), not from the program's folder"
same check-templates-missing "--templates '$W\\partial' --check" "--templates '$ldir/partial' --check" 1
warned check-templates-missing "the templates are read from '@partial' (given with --templates), not from the program's folder"
# A template that a 0x1A byte ends before its last byte, named with its
# line by a run and by --check; a sample of one value, which that template
# holds, so that no value is left out.
for d in "$wdir" "$ldir"; do
    mkdir "$d/marked"
    cp "$templates"/[1-4]Template.pch "$d/marked/"
    printf 'Name=x\r\nType=91\r\nP0=1\x1A\r\nP16=15\r\n' >"$d/marked/1Template.pch"
    printf '\x10' >"$d/one.raw"
done
same end-mark "--templates '$W\\marked' '$W\\one.raw' '$W\\out\\z'" "--templates '$ldir/marked' '$ldir/one.raw' '$ldir/out/z'" 0
warned end-mark "the template '@marked/1Template.pch' ends at a 0x1A byte on line 3; nothing after it is copied"
same check-end-mark "--templates '$W\\marked' --check" "--templates '$ldir/marked' --check" 0
warned check-end-mark "the template '@marked/1Template.pch' ends at a 0x1A byte on line 3; nothing after it is copied"
# A WAV that would replace a patch: refused with a message of status 1, on
# standard output.
same preview-replaces "--preview '$W\\out\\1drum.pch' '$W\\out\\1drum.pch'" "--preview '$ldir/out/1drum.pch' '$ldir/out/1drum.pch'" 1
if [[ $(<"$wdir/w.out.cmp") != "the WAV '@out/1drum.pch' would replace the patch '@out/1drum.pch'" || -s $wdir/w.err ]]; then
    echo "FAIL preview-replaces: not one line on standard output"
    failures=$((failures + 1))
fi
same output-folder-is-a-file "'$W\\drum.raw' '$W\\out\\plain\\x'" "'$ldir/drum.raw' '$ldir/out/plain/x'" 2
warned output-folder-is-a-file "cannot create '@out/plain/1x.pch': Invalid filename ('@out/plain' is not a folder)"
# Words for odd names: an empty output name is a wrong argument, and a name
# the system refuses as too long, in a part or as a whole, says so. The
# whole is too long for both, as the system takes names of 4095 bytes at
# most: on Linux the name itself, under wine the Unix name it opens
# through the prefix's dosdevices/c:.
same empty-output "'$W\\drum.raw' ''" "'$ldir/drum.raw' ''" 64
long_part=$(printf 'p%.0s' $(seq 300))
same name-part-too-long "'$W\\drum.raw' '$W\\out\\$long_part'" "'$ldir/drum.raw' '$ldir/out/$long_part'" 2
warned name-part-too-long "cannot create '@out/1$long_part.pch': Invalid filename (the name is too long)"
deep=out/long
for ((i = 0; i < 20; i++)); do deep+=/$(printf 'd%.0s' $(seq 200)); done
long_name=$(printf 'n%.0s' $(seq 250))
same name-too-long "'$W\\drum.raw' '$W\\${deep//\//\\}\\$long_name'" "'$ldir/drum.raw' '$ldir/$deep/$long_name'" 2
warned name-too-long "cannot create '@$deep/1$long_name.pch': Invalid filename (the name is too long)"
# An empty template: an empty output, with a warning; a sample of one
# value, which the next template holds, so that none is left out.
for d in "$wdir" "$ldir"; do
    mkdir "$d/empties"
    cp "$templates"/[1-4]Template.pch "$d/empties/"
    : >"$d/empties/1Template.pch"
done
same empty-template "--templates '$W\\empties' '$W\\one.raw' '$W\\out\\et'" \
    "--templates '$ldir/empties' '$ldir/one.raw' '$ldir/out/et'" 0
warned empty-template "the template '@empties/1Template.pch' is empty: it takes no value and gives an empty output"
outputs_equal empty-template out 1et.pch 2et.pch
if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all cases agree"
