#!/usr/bin/env bash
# Compares the symbols a shared library exports with the export table.
# usage: check_exports.sh LIBRARY elf|pe EXPECTED_LIST...
set -euo pipefail
lib=$1 format=$2
shift 2
case $format in
  elf) names=$(nm -D --defined-only "$lib" | awk '{print $3}') ;;
  pe)  names=$(x86_64-w64-mingw32-objdump -p "$lib" |
               sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '$1 ~ /^\[/ && !/Ordinal\/Name/ {print $NF}') ;;
esac
# Test builds' hooks (the shared test clock, the message-box responder) are not part of the table.
actual=$(printf '%s\n' "$names" | grep -v '^tsy_test_' | c++filt |
         sed 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' |
         sort)
want=$(cat "$@" | { grep -v -e '^#' -e '^$' || true; } | sort)
# Two empty lists would agree: a table must name something.
[ -n "$want" ] || { echo "the export table $* names no symbol"; exit 1; }
if [ "$actual" != "$want" ]; then
  echo "exported symbols of $lib differ from the export table $* (< exported, > expected):"
  diff <(printf '%s\n' "$actual") <(printf '%s\n' "$want") || true
  exit 1
fi
echo "exports match: $(printf '%s\n' "$want" | wc -l) symbols"
