#!/bin/sh
# Fails when a C++ file of the tree does not follow .clang-format (the layout
# the whole tree follows). `tools/check-format.sh --fix` formats them instead.
set -eu
cd "$(dirname "$0")/.."
tools/ensure-packages.sh clang-format
if [ "${1:-}" = "--fix" ]; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
    exit 0
fi
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>/tmp/check-format.$$; then
    head -40 /tmp/check-format.$$ >&2
    rm -f /tmp/check-format.$$
    echo "check-format: the files above do not follow .clang-format (tools/check-format.sh --fix formats them)" >&2
    exit 1
fi
rm -f /tmp/check-format.$$
