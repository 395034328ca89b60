#!/bin/sh
# Fails when the tree or the commit messages speak of a design document
# instead of the program: its name, or its section names and numbers. Code,
# comments, tests and file names say what a rule is, never where it came from.
set -eu
cd "$(dirname "$0")/.."
pattern="\\b[Ss]pec(s|ification|ifications)?\\b|\\bSPEC\\b|\\bPart[ _]?[0-9]|\\bPart's\\b|\\b[Tt]he Parts?\\b|\\bPart (of|in) [0-9]|§|\\b[Ss]ection [0-9]+(\\.[0-9]+)?\\b"
status=0
self=tools/check-wording.sh
if git ls-files | grep -v "^$self\$" | grep -E "$pattern"; then
    echo "check-wording: file names above mention the design document" >&2
    status=1
fi
if git ls-files -z | grep -zv "^$self\$" | xargs -0 grep -InE "$pattern" --; then
    echo "check-wording: the lines above mention the design document" >&2
    status=1
fi
if git rev-parse --git-dir >/dev/null 2>&1 && git log --format='%h %s%n%b' | grep -E "$pattern"; then
    echo "check-wording: commit messages above mention the design document" >&2
    status=1
fi
exit $status
