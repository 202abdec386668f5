#!/bin/sh
# allocation-failures.sh TOOL LIBRARY DIR: runs the tool once for every
# operator new call it makes, with exactly that call failing (LIBRARY is
# preloaded; see FailAllocation.cpp). Whatever call fails, no file but the
# inputs is left, each input is either as it was or fully formatted, and
# standard output is either empty or the whole output: never a cursor line
# or an XML head without the rest. Not in sanitizer builds (they replace
# operator new themselves).
set -u
# The tolerated aborts below must not leave core files among the inputs
# (nor fill the disk) where core dumps are on.
ulimit -c 0 2> /dev/null
TOOL=$1
LIBRARY=$2
DIR=$3
rm -rf "$DIR" && mkdir -p "$DIR" || exit 1
cd "$DIR" || exit 1
Failed=0

# Writes the inputs into work/: t.cc needs include and formatting edits,
# u.cc only formatting edits, v.cc none; v.cc has a lambda and a directive
# inside a line, whose nested lines the parser builds in scope guards. The
# lambda holds two lines, so that their list lies on the heap: a line whose
# building threw and whose slot in the arena is left as it was frees that
# list twice.
makeInputs() {
  rm -rf work && mkdir work || exit 1
  printf '#include "b.h"\n#include "a.h"\nint  a ;\n' > work/t.cc
  printf 'void f( ) { g( ) ; }\n' > work/u.cc
  printf 'int v = f([] {\n  a();\n  b();\n});\nint w = 1 +\n#define X\n        2;\n' \
    > work/v.cc
}
makeInputs
cp work/t.cc t.orig; cp work/u.cc u.orig; cp work/v.cc v.orig
printf '#include "a.h"\n#include "b.h"\nint a;\n' > t.want
printf 'void f() { g(); }\n' > u.want

# check NAME ORIGINAL WANTED: the input is one of the two.
check() {
  cmp -s "work/$1" "$2" || cmp -s "work/$1" "$3" ||
    { echo "$Mode, call $N: $1 is neither as it was nor formatted"; Failed=1; }
}

# run MODE ARGS...: the tool in work/ with call N failing (none when N is 0).
run() {
  (cd work && TRESK_FAIL_ALLOCATION=$N TRESK_ALLOCATION_COUNT=../count \
     LD_PRELOAD="$LIBRARY" "$TOOL" -style=Google "$@" > ../stdout 2> ../stderr
   exit $?) \
    2> /dev/null
  Status=$?
}

for Mode in inplace cursor-stdin cursor-file xml; do
  case $Mode in
  inplace) set -- -i t.cc u.cc v.cc ;;
  cursor-stdin) set -- -cursor=3 ;;
  cursor-file) set -- -cursor=3 t.cc ;;
  xml) set -- -output-replacements-xml -cursor=0 t.cc ;;
  esac
  N=0
  rm -f count
  makeInputs
  if [ "$Mode" = cursor-stdin ]; then run "$@" < work/v.cc; else run "$@"; fi
  [ $Status -eq 0 ] || { echo "$Mode: exit status $Status with no failure"; exit 1; }
  cp stdout whole
  # No count means the library was not loaded, and a count of none that
  # the tool's operator new is not the library's: nothing would be tested.
  Calls=$(cat count 2> /dev/null)
  case $Calls in
  '' | 0 | *[!0-9]*) echo "$Mode: no allocation count from $LIBRARY"; exit 1 ;;
  esac
  N=1
  InMain=0
  while [ $N -le "$Calls" ]; do
    makeInputs
    if [ "$Mode" = cursor-stdin ]; then run "$@" < work/v.cc; else run "$@"; fi
    # A failure in the option registration before main ends the process
    # with an abort: those calls come first. Once a failure was reported,
    # every later one must be reported too.
    case $Status in
    0 | 1) InMain=1 ;;
    134) [ $InMain -eq 0 ] ||
      { echo "$Mode, call $N: abort: $(head -n 1 stderr)"; Failed=1; } ;;
    *) echo "$Mode, call $N: exit status $Status"; Failed=1 ;;
    esac
    Left=$(ls -A work | tr '\n' ' ')
    [ "$Left" = "t.cc u.cc v.cc " ] ||
      { echo "$Mode, call $N: left $Left"; Failed=1; }
    check t.cc t.orig t.want
    check u.cc u.orig u.want
    check v.cc v.orig v.orig
    if [ $Status -eq 0 ]; then
      cmp -s stdout whole ||
        { echo "$Mode, call $N: success with other output"; Failed=1; }
      [ "$Mode" != inplace ] || { cmp -s work/t.cc t.want &&
        cmp -s work/u.cc u.want; } ||
        { echo "$Mode, call $N: success without every file written"; Failed=1; }
    elif [ -s stdout ] && ! cmp -s stdout whole; then
      echo "$Mode, call $N: part of the output: $(head -n 1 stdout)"
      Failed=1
    fi
    N=$((N + 1))
  done
done
exit $Failed
