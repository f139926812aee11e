#!/bin/sh
# Measures ja_jp_kanji_weights.txt and ja_jp_letter_weights.txt again: builds
# print_ja_jp_sort_weights.cpp with MinGW-w64, runs it under Wine in a prefix
# of its own, and writes its output beside this script; then
# make_index_codes_1041_kanji.py turns the kanji weights into the compact
# table the engine compiles in. Needs what scripts/setup installs for the
# Windows build. The outputs are committed; the build only compiles them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -static -Wall -Werror \
  -o "$work/print_weights.exe" "$here/print_ja_jp_sort_weights.cpp"
for what in kanji letters; do
  WINEPREFIX="$work/prefix" "$here/../../cmake/wine-exec" "$work/print_weights.exe" "$what" \
    >"$work/$what.txt"
done
mv "$work/kanji.txt" "$here/ja_jp_kanji_weights.txt"
mv "$work/letters.txt" "$here/ja_jp_letter_weights.txt"
wine --version | sed 's/^/measured under /'
python3 "$here/make_index_codes_1041_kanji.py" "$here"
