#!/usr/bin/env bash
# Makes the Windows release archive of a build folder (cpack -G ZIP) and
# checks it: the two programs, the instructions text, the guides and the
# sample configuration are in it, and each program needs no DLL but
# Windows' own (the C and C++ runtimes and the threads library linked in):
#   scripts/check-zip.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
log=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$log" "$work"' EXIT
if ! (cd "$build" && cpack -G ZIP) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
zip=$(sed -n 's/^CPack: - package: \(.*\.zip\) generated\.$/\1/p' "$log" | tail -n 1)
[ -n "$zip" ] || { cat "$log" >&2; echo "check-zip.sh: cpack named no archive" >&2; exit 1; }
/usr/bin/python3 - "$zip" "$work" <<'PY'
import sys, zipfile
zip_path, work = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(zip_path) as z:
    names = set(z.namelist())
    wanted = ["tavro.exe", "tavroset.exe", "tavro.ins", "README.md", "sample/tavro.cfg"]
    missing = [n for n in wanted if n not in names]
    if missing:
        sys.exit(f"check-zip.sh: {zip_path} lacks {', '.join(missing)}")
    z.extract("tavro.exe", work)
    z.extract("tavroset.exe", work)
PY
# Windows' own DLLs; anything else would have to ship beside the programs.
system='^(KERNEL32|msvcrt|WS2_32|USER32|ADVAPI32|SHELL32|ole32|OLEAUT32|bcrypt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
for program in tavro.exe tavroset.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$work/$program" | sed -n 's/^\s*DLL Name: //p')
  foreign=$(echo "$dlls" | grep -viE "$system" || true)
  if [ -n "$foreign" ]; then
    echo "check-zip.sh: $program needs $(echo $foreign) beside it" >&2
    exit 1
  fi
done
echo "check-zip.sh: $(basename "$zip"): tavro.exe and tavroset.exe need no DLL beside them"
