#!/bin/sh
# Writes kestrova-cli's manual page: the hand-written frame
# doc/man/kestrova-cli.1.in with a COMMANDS section made from the tool's own
# help texts, so that the page names every command and option the tool has.
#   make-cli-manpage.sh KESTROVA_CLI TEMPLATE OUTPUT
set -eu
cli=$1
template=$2
output=$3

# roff: backslashes escaped, hyphens as minus signs, a leading dot or quote
# kept as text.
roff() {
    sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

commands=$("$cli" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }')
section=$(mktemp)
trap 'rm -f "$section"' EXIT
{
    echo ".SH COMMANDS"
    for command in $commands; do
        help=$("$cli" "$command" --help)
        synopsis=$(printf '%s\n' "$help" | sed -n '1s/^Usage: kestrova-cli //p')
        echo ".TP"
        printf '%s\n' "$synopsis" | roff | sed 's/^/.B /'
        # The description: from the line after the usage up to "Options:".
        printf '%s\n' "$help" | awk 'NR > 2 && /^Options:/ { exit } NR > 2 { print }' | roff
        # The command's own options, each as an indented paragraph.
        printf '%s\n' "$help" | awk '/^Options:/ { on = 1; next } on' |
            grep -v -e '--password-stdin' -e '--help ' -e '--help$' | while IFS= read -r line; do
                case "$line" in
                "  --"*)
                    name=$(printf '%s\n' "$line" | sed 's/^  \(--[^ ]*\( [A-Z][A-Z.=]*\)*\).*/\1/')
                    text=$(printf '%s\n' "$line" | cut -c22-)
                    echo ".RS"
                    echo ".TP"
                    printf '%s\n' "$name" | roff | sed 's/^/.B /'
                    printf '%s\n' "$text" | roff
                    echo ".RE"
                    ;;
                *)
                    printf '%s\n' "$line" | sed 's/^ *//' | roff
                    ;;
                esac
            done
    done
} >"$section"
awk -v file="$section" '/^@COMMANDS@$/ { while ((getline line < file) > 0) print line; next } { print }' \
    "$template" >"$output.tmp"
mv "$output.tmp" "$output"
