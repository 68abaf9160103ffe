#!/usr/bin/env bash
# Fails when a Japanese text reaches the built program as UTF-8 rather than
# code page 932: looks through the read-only data of every object in the given
# static libraries or object files for two or more UTF-8 encoded characters of
# the Japanese ranges in a row (kana, CJK ideographs, full-width forms).
#
# Usage: check_cp932.sh [--skip=<member>]... <library.a | object.o>...
# --skip leaves out a library member by name (the code page tables, whose
# binary data may look like anything).
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Lead bytes E3-E9 cover U+3000-U+9FFF, EF BC-BF the full-width forms.
pattern='(?:(?:[\xE3-\xE9][\x80-\xBF]|\xEF[\xBC-\xBF])[\x80-\xBF]){2}'
found=0
skips=()
check() {  # <object> <name shown>
    local skip
    for skip in "${skips[@]}"; do
        [ "$(basename "$1")" = "$skip" ] && return 0
    done
    local data="$work/data.bin"
    rm -f "$data"
    objcopy -O binary --only-section='.rodata*' "$1" "$data" 2>/dev/null || return 0
    [ -s "$data" ] || return 0
    if LC_ALL=C grep -qaP "$pattern" "$data"; then
        echo "UTF-8 Japanese text in $2"
        found=1
    fi
}
for input in "$@"; do
    case "$input" in
    --skip=*)
        skips+=("${input#--skip=}")
        ;;
    *.a)
        input=$(realpath "$input")
        dir="$work/members"
        rm -rf "$dir"
        mkdir -p "$dir"
        (cd "$dir" && ar x "$input")
        for member in "$dir"/*; do
            check "$member" "$input($(basename "$member"))"
        done
        ;;
    *)
        check "$input" "$input"
        ;;
    esac
done
exit "$found"
