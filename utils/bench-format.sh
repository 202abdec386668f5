#!/bin/sh
# Formats a large real C++ input -- the system C++ standard-library headers,
# concatenated at run time -- with tresk-format and, when it is installed,
# with astyle, and prints the wall times, their ratio and the peak memory.
# Not a test: nothing is compared, and the figures depend on the machine.
#
#   utils/bench-format.sh [build-dir] [max-bytes]
#
# build-dir defaults to ./build (the tool is build-dir/tools/tresk-format/
# tresk-format); max-bytes (default 0, no limit) cuts the input short.
# TRESK_BENCH_MEMORY_KB caps the virtual memory of both runs (default 4 GiB,
# 0 for none), so a runaway run cannot take a shared machine down.
set -eu

cd "$(dirname "$0")/.."
BUILD=${1:-build}
MAXBYTES=${2:-0}
TOOL=$BUILD/tools/tresk-format/tresk-format
if [ ! -x "$TOOL" ]; then
  echo "no tool at $TOOL; build it first: cmake --build $BUILD" >&2
  exit 1
fi

# The standard-library directory of the system compiler.
VERSION=$(g++ -dumpversion 2>/dev/null || echo "")
HEADERS=/usr/include/c++/$VERSION
if [ -z "$VERSION" ] || [ ! -d "$HEADERS" ]; then
  HEADERS=$(ls -d /usr/include/c++/* 2>/dev/null | sort -V | tail -n 1)
fi
if [ -z "$HEADERS" ] || [ ! -d "$HEADERS" ]; then
  echo "no C++ standard-library headers under /usr/include/c++" >&2
  exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tresk-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
INPUT=$WORK/stdlib.cpp
# Top-level headers and bits/, in a stable order; regular files only.
find "$HEADERS" -maxdepth 1 -type f | LC_ALL=C sort > "$WORK/list"
find "$HEADERS/bits" -maxdepth 1 -type f 2>/dev/null | LC_ALL=C sort >> "$WORK/list"
while IFS= read -r F; do cat "$F"; echo; done < "$WORK/list" > "$INPUT"
if [ "$MAXBYTES" -gt 0 ]; then
  head -c "$MAXBYTES" "$INPUT" > "$INPUT.cut" && mv "$INPUT.cut" "$INPUT"
fi
BYTES=$(wc -c < "$INPUT")
LINES=$(wc -l < "$INPUT")
echo "input: $(wc -l < "$WORK/list") headers from $HEADERS, $BYTES bytes, $LINES lines"

HAVE_GNU_TIME=no
if [ -x /usr/bin/time ] && /usr/bin/time -v true >/dev/null 2>&1; then
  HAVE_GNU_TIME=yes
fi

# run NAME COMMAND...: runs COMMAND < input > /dev/null, sets SECONDS_<NAME>
# and prints the time and the peak resident memory.
run() {
  NAME=$1
  shift
  START=$(date +%s.%N)
  STATUS=0
  if [ "$HAVE_GNU_TIME" = yes ]; then
    /usr/bin/time -v -o "$WORK/$NAME.time" "$@" < "$INPUT" > "$WORK/$NAME.out" 2> "$WORK/$NAME.err" || STATUS=$?
  else
    "$@" < "$INPUT" > "$WORK/$NAME.out" 2> "$WORK/$NAME.err" || STATUS=$?
  fi
  END=$(date +%s.%N)
  SECS=$(echo "$END $START" | awk '{ printf "%.3f", $1 - $2 }')
  eval "SECONDS_$NAME=$SECS"
  PEAK=unknown
  if [ "$HAVE_GNU_TIME" = yes ]; then
    PEAK=$(awk -F': ' '/Maximum resident set size/ { print $2 " KiB" }' "$WORK/$NAME.time")
  fi
  printf '%-14s %8s s  peak memory %s  exit status %s  output %s bytes\n' \
    "$NAME" "$SECS" "$PEAK" "$STATUS" "$(wc -c < "$WORK/$NAME.out")"
}

MEMORY_KB=${TRESK_BENCH_MEMORY_KB:-4194304}
if [ "$MEMORY_KB" -gt 0 ]; then
  ulimit -v "$MEMORY_KB" 2>/dev/null || echo "cannot cap memory at $MEMORY_KB KiB"
fi

run tresk_format "$TOOL" -style=OVRA -assume-filename=stdlib.cpp
if command -v astyle >/dev/null 2>&1; then
  run astyle astyle --style=google
  awk -v a="$SECONDS_tresk_format" -v b="$SECONDS_astyle" 'BEGIN {
    if (b > 0) printf "ratio tresk-format / astyle: %.2f\n", a / b
  }'
else
  echo "astyle is not installed (Debian package astyle); no ratio"
fi
[ "$HAVE_GNU_TIME" = yes ] || echo "GNU time is not installed (Debian package time); no peak memory"
