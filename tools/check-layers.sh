#!/bin/sh
# Fails when a source file includes a header of a layer it may not use
# (doc/architecture.md):
#   Common/            the libraries: no Qt, nothing of the programs
#   cli/               the command-line tools: no Qt, nothing of app/
#   app/controls/      shared controls: Qt, the archive library, other
#                      controls, the icon set and the text conversions
#   app/dialogs/       dialogs: never the main window, its commands or a view;
#                      what they need of the window goes through
#                      app/CFrameServices.h
# Run by CTest (LayerCheck) and by CI; without arguments it checks the
# project's own tree.
set -eu
root=${1:-"$(dirname "$0")/.."}
cd "$root"
status=0

# check FOLDER PATTERN MESSAGE: reports every include line under FOLDER that
# matches the extended regular expression PATTERN.
check() {
    found=$(find "$1" \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null |
        xargs -0 grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" -- 2>/dev/null || true)
    if [ -n "$found" ]; then
        printf '%s\n' "$found"
        echo "check-layers: $3" >&2
        status=1
    fi
}

check Common 'Q[A-Za-z]+|qt|Qt|app/|cli/' "the libraries above include Qt or a program's header"
check cli 'Q[A-Za-z]+>|qt|Qt|app/' "the command-line tools above include Qt or the desktop program"
check app/controls 'app/(views|dialogs)/|app/C[A-Za-z]*(Frame|Doc|Menu|CommandTable|App)\.h' \
    "the controls above include a view, a dialog, the window or the document"
check app/dialogs 'app/views/|app/CMainFrame\.h|app/CCommandTable\.h|app/CKestrovaApp\.h' \
    "the dialogs above include a view or the main window (use app/CFrameServices.h)"
exit $status
