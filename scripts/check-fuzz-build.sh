#!/usr/bin/env bash
# Checks that the fuzz build (clang, bench/fuzz.sh) still compiles, without building it: every
# source of that build is parsed by clang with the build's own flags and warnings, which are
# errors, but no code is generated. clang warns where gcc does not (a constant that does not
# fit its type), and the fuzz targets' fuzzer-only code is compiled by clang alone. The fuzz
# targets are also linked as corpus replays in the sanitized gcc tree, which catches what only
# linking finds.
#
#   scripts/check-fuzz-build.sh        (JOBS: parallel compilers, default the processor count)
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEL_FUZZ=ON -DKEL_TESTS=OFF >/dev/null
python3 - "$PWD/build-fuzz" "${JOBS:-$(nproc)}" <<'EOF'
import json, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

tree, jobs = sys.argv[1], int(sys.argv[2])
commands = []
for entry in json.load(open(f"{tree}/compile_commands.json")):
    # Sources the build generates (the packed font metrics) are data, made by a tool.
    if entry["file"].startswith(tree + "/"):
        continue
    args = shlex.split(entry["command"])
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        # Nothing is written: no object, no dependency file.
        if arg in ("-o", "-MT", "-MF"):
            skip = True
            continue
        if arg in ("-MD", "-MMD"):
            continue
        kept.append(arg)
    commands.append((entry["directory"], entry["file"], kept + ["-fsyntax-only"]))

def check(command):
    directory, source, args = command
    run = subprocess.run(args, cwd=directory, capture_output=True, text=True)
    return source, run.returncode, run.stdout + run.stderr

failed = 0
with ThreadPoolExecutor(jobs) as pool:
    for source, code, output in pool.map(check, commands):
        if code != 0:
            failed += 1
            sys.stdout.write(f"check-fuzz-build: {source} does not compile with clang\n{output}")
print(f"check-fuzz-build: {len(commands) - failed} of {len(commands)} sources compile with clang")
sys.exit(1 if failed else 0)
EOF
