#!/usr/bin/env bash
# Formats the tree's C++ files with clang-format 14 as .clang-format says.
#
#   scripts/format.sh           formats every .h and .cpp in place
#   scripts/format.sh --check   changes nothing: lists the files that are not
#                               formatted and how many of their lines would
#                               change, with exit code 1 when there are any
#
# The files are git's (tracked, or new and not ignored) in a clone, else every
# .h and .cpp outside the build folders.  clang-format comes with
# scripts/install-deps.sh tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
check=
case "${1:-}" in
  --check) check=1 ;;
  '') ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# Another version formats differently, so only 14 is taken.
format=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    format=$candidate
    break
  fi
done
[ -n "$format" ] || { echo "format.sh: clang-format 14 is not installed (scripts/install-deps.sh tests)" >&2; exit 2; }

cd "$top"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.h' '*.cpp')
else
  mapfile -d '' files < <(find . -path './build*' -prune -o -path './.git' -prune -o \
    \( -name '*.h' -o -name '*.cpp' \) -type f -print0)
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done

if [ -z "$check" ]; then
  printf '%s\0' "${existing[@]}" | xargs -0 -n 20 "$format" -i --style=file
  exit 0
fi
unformatted=0
lines=0
for f in "${existing[@]}"; do
  # Past diff's two header lines, a line that goes begins with '-'.
  changed=$("$format" --style=file "$f" | diff -U0 "$f" - | tail -n +3 | grep -c '^-' || true)
  if [ "$changed" -gt 0 ]; then
    echo "$f: $changed lines"
    unformatted=$((unformatted + 1))
    lines=$((lines + changed))
  fi
done
if [ "$unformatted" -gt 0 ]; then
  echo "format.sh: $unformatted of ${#existing[@]} files not formatted, $lines lines would change: run scripts/format.sh"
  exit 1
fi
echo "format.sh: all ${#existing[@]} files formatted"
