#!/usr/bin/env bash
# Fails when a Japanese text is written in UTF-8 inside a string or character
# literal of the engine's, the platform's or the game's sources. Such texts are
# written as code page 932 hex escapes with the text in a comment: GCC could
# convert them, but clang (the fuzz build) has no code-page option and would
# store them as UTF-8.
#
# Usage: check_sources.sh <repository root>
set -euo pipefail
root=${1:?usage: check_sources.sh <repository root>}
cd "$root"
# A quote, then a Japanese character (kana, CJK ideographs, full-width
# forms) before the line's first comment marker.
found=$(grep -rnP --include='*.cpp' --include='*.h' \
    '^(?:(?!//).)*["'"'"'](?:(?!//)[^"'"'"'])*[\x{3000}-\x{9FFF}\x{FF00}-\x{FFEF}]' \
    engine platform prog || true)
if [ -n "$found" ]; then
    echo "Japanese text in UTF-8 inside a literal (write it as code page 932 escapes, the text in a comment):"
    echo "$found"
    exit 1
fi
