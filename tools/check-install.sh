#!/bin/sh
# Installs a built tree into a scratch prefix and checks what a user and a
# distribution get: both programs, their manual pages, the shell completion,
# the desktop file, MIME type, icon and AppStream metainfo (validated offline),
# then builds the Debian package and checks its files and dependencies.
#   tools/check-install.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
status=0
fail() {
    echo "check-install: $*" >&2
    status=1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in \
    bin/kestrova \
    bin/kestrova-cli \
    share/man/man1/kestrova.1.gz \
    share/man/man1/kestrova-cli.1.gz \
    share/bash-completion/completions/kestrova-cli \
    share/zsh/vendor-completions/_kestrova-cli \
    share/applications/kestrova.desktop \
    share/mime/packages/kestrova.xml \
    share/icons/hicolor/scalable/apps/kestrova.svg \
    share/metainfo/org.kestrova.Kestrova.metainfo.xml \
    share/kestrova/Language/English.lng \
    share/doc/kestrova/copyright \
    share/doc/kestrova/eff_large_wordlist.LICENSE; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/kestrova-cli" ] && "$prefix/bin/kestrova-cli" --version >/dev/null || fail "kestrova-cli does not run"

# A missing validator fails the check instead of passing it unseen.
for tool in appstreamcli desktop-file-validate groff dpkg-deb; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (see build.sh for the packages)"
done
appstreamcli validate --no-net "$prefix/share/metainfo/org.kestrova.Kestrova.metainfo.xml" >/dev/null ||
    fail "appstreamcli refuses the metainfo"
desktop_report=$(desktop-file-validate "$prefix/share/applications/kestrova.desktop" 2>&1) ||
    fail "desktop-file-validate refuses the desktop file: $desktop_report"
printf '%s\n' "$desktop_report" | grep -v ': hint: ' | grep . &&
    fail "desktop-file-validate warns about the desktop file"

# The manual pages render without warnings, and kestrova-cli's names every
# command of the tool.
for page in kestrova kestrova-cli; do
    warnings=$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1) || fail "$page.1 does not render"
    [ -z "$warnings" ] || fail "$page.1: $warnings"
done
commands=$("$prefix/bin/kestrova-cli" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }')
page=$(gzip -dc "$prefix/share/man/man1/kestrova-cli.1.gz")
for command in $commands; do
    printf '%s\n' "$page" | grep -q "^\\.B $(printf '%s' "$command" | sed 's/-/\\\\-/g') " ||
        fail "kestrova-cli.1 does not describe '$command'"
done

bash -n "$prefix/share/bash-completion/completions/kestrova-cli" || fail "the bash completion does not parse"
if command -v zsh >/dev/null; then
    zsh -n "$prefix/share/zsh/vendor-completions/_kestrova-cli" || fail "the zsh completion does not parse"
fi
# What bash completion offers for a command line (the last word being
# completed), in a folder holding two archives, a CSV file and a forms file.
if [ -r /usr/share/bash-completion/bash_completion ]; then
    mkdir "$scratch/files"
    touch "$scratch/files/one.arch" "$scratch/files/two.arch" "$scratch/files/data.csv" "$scratch/files/my.ifm"
    complete_line() {
        (cd "$scratch/files" && PATH="$prefix/bin:$PATH" bash -c '
            . /usr/share/bash-completion/bash_completion
            . "$1"
            COMP_LINE=$2; COMP_POINT=${#COMP_LINE}
            read -r -a COMP_WORDS <<<"$COMP_LINE"
            [ "${COMP_LINE% }" != "$COMP_LINE" ] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            _kestrova_cli
            printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//"' \
            sh "$prefix/share/bash-completion/completions/kestrova-cli" "$1")
    }
    while IFS='|' read -r line expected; do
        offered=$(complete_line "$line")
        [ "$offered" = "$expected" ] || fail "bash completion of '$line' gave '$offered', not '$expected'"
    done <<'EOF'
kestrova-cli ge|generate
kestrova-cli ls |one.arch two.arch
kestrova-cli totp --field Password o|one.arch
kestrova-cli clip one.arch Bank/Visa --s|--seconds
kestrova-cli merge one.arch t|two.arch
kestrova-cli import one.arch d|data.csv
kestrova-cli import one.arch data.csv --format k|kdbx keepass-xml
kestrova-cli export-all one.arch --format |csv json keepass-xml
kestrova-cli downgrade one.arch --output d|data.csv
kestrova-cli new x.arch --forms |my.ifm
kestrova-cli generate --classes lower,u|lower,upper
kestrova-cli generate --length |
EOF
fi

# The Debian package.
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null) ||
    fail "cpack -G DEB failed"
deb=$(ls "$scratch"/deb/*.deb 2>/dev/null | head -n 1)
if [ -n "$deb" ]; then
    contents=$(dpkg-deb -c "$deb")
    for file in ./usr/bin/kestrova ./usr/bin/kestrova-cli ./usr/share/man/man1/kestrova-cli.1.gz \
        ./usr/share/metainfo/org.kestrova.Kestrova.metainfo.xml ./usr/share/applications/kestrova.desktop; do
        printf '%s\n' "$contents" | grep -q " $file\$" || fail "the package lacks $file"
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in libc6 libqt6widgets6 libsodium23 libssl3 qt6-qpa-plugins; do
        printf '%s\n' "$depends" | grep -q "$package" || fail "the package does not depend on $package: $depends"
    done
    echo "check-install: $(basename "$deb"): Depends: $depends"
else
    fail "no .deb was made"
fi
[ $status = 0 ] && echo "check-install: all files in place, metainfo and desktop file valid, package built"
exit $status
