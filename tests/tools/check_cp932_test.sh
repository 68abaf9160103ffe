#!/usr/bin/env bash
# The code page check passes an object whose Japanese text is code page 932
# and one without Japanese, and fails, naming the object, one that holds the
# same text as UTF-8, also inside a library.
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cd "$work"
printf 'extern const char* const kKey;\nconst char* const kKey = "プレイヤーUID";\n' > key.cpp
printf 'extern const char* const kKey;\nconst char* const kKey = "PlayerUID";\n' > ascii.cpp
c++ -c -fexec-charset=CP932 key.cpp -o cp932.o || fail "cannot compile"
c++ -c key.cpp -o utf8.o || fail "cannot compile"
c++ -c ascii.cpp -o ascii.o || fail "cannot compile"
ar rc mixed.a ascii.o utf8.o

bash "$check" cp932.o ascii.o > out.txt || fail "code page 932 text refused: $(cat out.txt)"
bash "$check" cp932.o utf8.o > out.txt && fail "UTF-8 text passed"
grep -q "utf8.o" out.txt || fail "object not named: $(cat out.txt)"
bash "$check" mixed.a > out.txt && fail "UTF-8 text in a library passed"
grep -q "mixed.a(utf8.o)" out.txt || fail "library member not named: $(cat out.txt)"
bash "$check" --skip=utf8.o mixed.a > out.txt || fail "skipped member still checked: $(cat out.txt)"
echo "ok"
