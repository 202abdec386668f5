#!/bin/sh
# Preprocesses real headers of this machine with pp-dump, given the system
# compiler's predefined macros (through -include) and include directories
# (through -isystem), both read from the compiler at test time.
#
#   system-headers.sh PP_DUMP COMPILER WORKDIR [-c HEADER...] [-cxx HEADER...]
#                     [-match HEADER...]
#
# Every header must preprocess without an error diagnostic. A header after
# -match (a C header) must also give the compiler's preprocess-only token
# stream, token for token: both outputs are read back through pp-dump (no
# macros, no include directories), so that they are compared as the same
# tokens printed the same way. The compiler gets the standard pp-dump is
# given (not its own default, which differs between versions); a header the
# compiler itself cannot preprocess is not on this machine and is skipped.
# Prints one line per header; the status is 1 when any header fails.
set -u
PP_DUMP=$1 CC=$2 WORK=$3
shift 3
case $PP_DUMP in /*) ;; *) PP_DUMP=$(pwd)/$PP_DUMP ;; esac
mkdir -p "$WORK" || exit 1
cd "$WORK" || exit 1

C_STD=gnu11 CXX_STD=gnu++17
setup() { # language, standard: writes predef-LANG.h and the -isystem list
  "$CC" -std="$2" -dM -E -x "$1" /dev/null > "predef-$1.h" || return 1
  "$CC" -std="$2" -E -v -x "$1" /dev/null 2>&1 >/dev/null |
    sed -n '/^#include <\.\.\.> search starts here:/,/^End of search list/p' |
    sed -e '1d' -e '$d' -e 's/^ *//' > "dirs-$1.txt"
}
setup c $C_STD || { echo "cannot run $CC"; exit 1; }
setup c++ $CXX_STD || { echo "cannot run $CC"; exit 1; }

isystem() {
  while read -r D; do printf ' -isystem %s' "$D"; done < "dirs-$1.txt"
}
C_DIRS=$(isystem c)
CXX_DIRS=$(isystem c++)

# A flat token stream: one line of tokens separated by single spaces.
flat() { tr '\n' ' ' < "$1" | sed 's/ *$//'; echo; }

status=0 mode=c checked=0
for arg in "$@"; do
  case $arg in
  -c) mode=c; continue ;;
  -cxx) mode=c++; continue ;;
  -match) mode=match; continue ;;
  esac
  name=$(echo "$arg" | tr '/.' '__')
  lang=c std=c11 cc_std=$C_STD dirs=$C_DIRS
  if [ "$mode" = c++ ]; then
    lang=c++ std=c++17 cc_std=$CXX_STD dirs=$CXX_DIRS
  fi
  printf '#include <%s>\n' "$arg" > "$name.src"
  "$CC" -std=$cc_std -x $lang -E -P "$name.src" > "$name.theirs.c" \
    2>/dev/null || { echo "skip $arg: not on this machine"; continue; }
  # shellcheck disable=SC2086
  "$PP_DUMP" -x $lang -std=$std -include "predef-$lang.h" $dirs "$name.src" \
    > "$name.ours" 2> "$name.err"
  rc=$?
  if [ $rc -ne 0 ] || grep -q 'error:' "$name.err"; then
    echo "FAIL $arg: status $rc: $(grep -m1 'error:' "$name.err")"
    status=1
    continue
  fi
  if [ "$mode" = match ]; then
    "$PP_DUMP" -x c -std=c11 "$name.theirs.c" > "$name.theirs" 2>/dev/null
    cp "$name.ours" "$name.ours.c"
    "$PP_DUMP" -x c -std=c11 "$name.ours.c" > "$name.ours2" 2>/dev/null
    flat "$name.ours2" > "$name.a"
    flat "$name.theirs" > "$name.b"
    if ! cmp -s "$name.a" "$name.b"; then
      tr ' ' '\n' < "$name.a" > "$name.a1"
      tr ' ' '\n' < "$name.b" > "$name.b1"
      echo "FAIL $arg: token streams differ:"
      diff "$name.a1" "$name.b1" | sed -n '1,6p'
      status=1
      continue
    fi
  fi
  echo "ok   $arg"
  checked=$((checked + 1))
done
[ $checked -gt 0 ] || { echo "no header was checked"; status=1; }
exit $status
