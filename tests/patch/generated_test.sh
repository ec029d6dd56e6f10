#!/usr/bin/env bash
# The shipped example files (the template sets, the probe, the sample) are
# what scripts/make-examples.py writes, and
# docs/template-patch.svg is what scripts/draw-patch.py draws of
# templates/2Template.pch, a part with the counter that starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/scripts" "$work/templates" "$work/examples" "$work/patch"
cp "$root/scripts/make-examples.py" "$work/scripts/"
cp "$root/patch/ModuleTable.tsv" "$work/patch/"
cp "$root/templates/sets.txt" "$work/templates/"
python3 "$work/scripts/make-examples.py"
# shellcheck source-path=SCRIPTDIR source=../../scripts/template-sets.sh
. "$root/scripts/template-sets.sh"
generated=(templates/Probe.pch examples/drum.raw examples/drum.wav)
for source in "${template_sources[@]}"; do
    generated+=("${template_names[@]/#/templates/$source/}")
done
for f in "${generated[@]}"; do
    cmp -s "$work/$f" "$root/$f" || fail "$f is not what scripts/make-examples.py writes"
done
python3 "$root/scripts/draw-patch.py" "$root/templates/2Template.pch" "$work/picture.svg"
cmp -s "$work/picture.svg" "$root/docs/template-patch.svg" ||
    fail "docs/template-patch.svg is not what scripts/draw-patch.py draws of templates/2Template.pch"
echo "generated files up to date"
