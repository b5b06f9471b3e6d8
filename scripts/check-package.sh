#!/usr/bin/env bash
# Makes the Debian package of a build folder (cpack -G DEB) and checks it with
# lintian, the distribution's own checker:
#   scripts/check-package.sh BUILD_DIR
# Fails when lintian finds an error; its warnings (if any) are printed, and a
# package it has nothing to say about is said to be clean.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$build" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$log" | tail -n 1)
[ -n "$deb" ] || { cat "$log" >&2; echo "check-package.sh: cpack named no package" >&2; exit 1; }
# lintian's own remark about running as root (CI does) is not a finding.
set +e
lintian "$deb" 2> >(grep -v 'running with root privileges is not recommended' >&2) | tee "$log"
rc=${PIPESTATUS[0]}
set -e
if [ "$rc" -ne 0 ]; then
  echo "lintian: $(grep -c '^E:' "$log") error(s) in $(basename "$deb")" >&2
  exit 1
fi
echo "lintian: $(basename "$deb"): no error, $(grep -c '^W:' "$log" || true) warning(s)"
