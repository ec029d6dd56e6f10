# Reads templates/sets.txt, the list of the example template sets, for the
# shell scripts and tests that ship or check them. Sourced; sets
#   template_parts    the templates of a set, 1Template.pch to NTemplate.pch
#   template_names    their names, 1Template.pch ...
#   template_sets     the sets' folders beside the programs, in list order
#   template_sources  the folder under templates/ of each, in the same order
#   template_placed   each place a set stands, as FOLDER=SOURCE: ".=." (the
#                     default set beside the programs) first, then the sets
# shellcheck shell=bash
template_parts=
template_names=()
template_sets=()
template_sources=()
template_placed=(.=.)
while read -r template_key template_a template_b; do
    case $template_key in
        parts) template_parts=$template_a ;;
        set)
            template_sets+=("$template_a")
            template_sources+=("$template_b")
            template_placed+=("$template_a=$template_b")
            ;;
    esac
done <"$(dirname "${BASH_SOURCE[0]}")/../templates/sets.txt"
unset template_key template_a template_b
if ! [[ $template_parts =~ ^[1-9][0-9]*$ ]] || [ ${#template_sets[@]} -eq 0 ]; then
    echo "templates/sets.txt: no 'parts N' or no set" >&2
    exit 1
fi
for ((template_i = 1; template_i <= template_parts; template_i++)); do
    template_names+=("${template_i}Template.pch")
done
unset template_i
