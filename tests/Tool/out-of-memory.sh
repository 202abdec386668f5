#!/bin/sh
# out-of-memory.sh TOOL DIR: a file whose options ask for more memory than
# the process may have is reported and left alone, and the next file is
# still formatted. Run under an address-space cap, so not in sanitizer
# builds (they reserve far more address space than the cap).
set -u
TOOL=$1
DIR=$2
rm -rf "$DIR" && mkdir -p "$DIR" || exit 1
# Indent steps stop at 4,096 columns: enough functions that their blanks
# still pass the cap.
i=0
: > "$DIR/big.cc"
while [ $i -lt 3000 ]; do
  echo "void f$i() { if (a) { if (b) { if (c) { x(); } } } }" >> "$DIR/big.cc"
  i=$((i + 1))
done
cp "$DIR/big.cc" "$DIR/big.orig"
printf 'int  a ;\n' > "$DIR/small.cc"
(
  ulimit -v 150000
  "$TOOL" -i -style='{IndentWidth: 100000, ColumnLimit: 0}' \
    "$DIR/big.cc" "$DIR/small.cc" 2> "$DIR/stderr"
)
Status=$?
[ $Status -eq 1 ] || { echo "exit status $Status, expected 1"; exit 1; }
grep -qx "error: out of memory while formatting $DIR/big.cc" "$DIR/stderr" ||
  { echo "no out-of-memory message:"; cat "$DIR/stderr"; exit 1; }
cmp -s "$DIR/big.cc" "$DIR/big.orig" || { echo "big.cc was changed"; exit 1; }
[ "$(cat "$DIR/small.cc")" = "int a;" ] ||
  { echo "small.cc not formatted"; exit 1; }
