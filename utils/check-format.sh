#!/bin/sh
# Checks that the project's own C++ sources are laid out as tresk-format
# lays them out with the style of the .tresk-format at the root.
# usage: check-format.sh TRESK_FORMAT SOURCE_DIR [--fix]
# With --fix the files are rewritten in place instead of checked.
set -u
tool=$1
root=$2
fix=${3:-}
cd "$root" || exit 1
status=0
for f in $(find lib tools tests -name '*.cpp' -o -name '*.h' | grep -v '^tests/Tool/cases/' | sort); do
  if [ "$fix" = "--fix" ]; then
    "$tool" -i "$f" || status=1
  elif ! "$tool" "$f" | cmp -s - "$f"; then
    echo "not formatted: $f"
    status=1
  fi
done
exit $status
