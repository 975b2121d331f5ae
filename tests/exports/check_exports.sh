#!/usr/bin/env bash
# Compares the symbols a shared library exports with its export table.
# usage: check_exports.sh LIBRARY elf|pe TABLE [HOOK...]
# ELF: exactly the table and the test build's HOOKs (what the version script lets
# out). PE: the table; a test build's hooks (tsy_test_*) are not part of it there.
set -euo pipefail
lib=$1 format=$2 table=$3
shift 3
case $format in
  elf) names=$(nm -D --defined-only "$lib" | awk '{print $3}') ;;
  pe)  names=$(x86_64-w64-mingw32-objdump -p "$lib" |
               sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '$1 ~ /^\[/ && !/Ordinal\/Name/ {print $NF}')
       names=$(printf '%s\n' "$names" | grep -v '^tsy_test_' || true) ;;
  *)   echo "unknown format $format"; exit 2 ;;
esac
actual=$(printf '%s\n' "$names" | c++filt |
         sed 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' |
         sort)
want=$({ grep -v -e '^#' -e '^$' "$table" || true; } | sort)
# Two empty lists would agree: a table must name something.
[ -n "$want" ] || { echo "the export table $table names no symbol"; exit 1; }
if [ "$format" = elf ] && [ $# -gt 0 ]; then
  want=$(printf '%s\n' "$want" "$@" | sort)
fi
if [ "$actual" != "$want" ]; then
  echo "exported symbols of $lib differ from the export table $table${*:+ and the hooks $*} (< exported, > expected):"
  diff <(printf '%s\n' "$actual") <(printf '%s\n' "$want") || true
  exit 1
fi
echo "exports match: $(printf '%s\n' "$want" | wc -l) symbols"
