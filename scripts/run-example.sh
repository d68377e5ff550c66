#!/usr/bin/env bash
# Sets up, builds kelhost optimised and runs it on the sample job; output lands in
# out/example, and the files the run wrote are listed at the end. It builds in build-opt, the
# optimised tree whose unit suites scripts/test.sh runs too, and only kelhost and its modules.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/configure-optimised.sh
cmake --build build-opt --target kelhost
out=out/example
mkdir -p "$out"
# kelhost names each file it writes on a line "kelhost: wrote PATH"; the rest is its log. Its
# standard output is kept outside the output directory, which kelhost watches for new files.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
build-opt/kernel/kelhost examples/sample.json -o "$out" >"$report" || status=$?
grep -v '^kelhost: wrote ' "$report" || true
echo
echo "Files written under $out:"
written=$(sed -n 's/^kelhost: wrote //p' "$report")
if [ -z "$written" ]; then
  echo "  (none)"
else
  while IFS= read -r path; do
    printf '  %-40s %8s bytes\n' "${path#"$PWD/"}" "$(stat -c %s "$path")"
  done <<<"$written"
fi
echo "kelhost ended with status $status (0: every destination succeeded)"
exit "$status"
