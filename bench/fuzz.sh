#!/usr/bin/env bash
# Fuzzes the readers of outside input with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), each target for a given time, at most JOBS at once.
#
#   bench/fuzz.sh [SECONDS] [TARGET...]     (default 600 seconds; all targets)
#
# Targets: job styles tagsets registry events graph afm pclmetrics image catalog printer sqlite
# (tests/fuzz/fuzz_TARGET.cpp). Each starts
# from its corpus in tests/fuzz/TARGET/corpus; what the run finds new goes to
# build-fuzz/corpus/TARGET, crashes and hangs to build-fuzz/findings/TARGET. An input that
# crashed a reader belongs in the tree's corpus once it is fixed, so the test suite replays it.
# TIMEOUT (seconds an input may take, default 10; more on a loaded machine) and FUZZ_ARGS
# (further libFuzzer flags, such as "-fork=1 -ignore_crashes=1" to go on past a known fault)
# are passed to each run. Needs clang and libclang-rt-dev (scripts/setup.sh); the build tree is
# build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(job styles tagsets registry events graph afm pclmetrics image catalog printer
                               sqlite)
jobs=${JOBS:-3}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEL_FUZZ=ON -DKEL_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "${BUILD_JOBS:-4}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The targets that run jobs write and remove files at every run (the input, a job's outputs,
# a kernel's catalogs): in memory where the machine has it, not through a disk's journal.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
run() {
  local t=$1
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  # -close_fd_mask=3: the kernel's log and kelhost's messages would drown the fuzzer's own.
  # -detect_leaks=0: leaks are not looked for (detect_leaks=0 above), yet with it on libFuzzer
  # runs an input a second time whenever more was allocated than freed during it, as it is
  # for every input that adds to a kernel kept across runs.
  # Paths are absolute: a job's run works in its output directory.
  # The processor time is kept beside the log: on a shared machine a target's runs a second of
  # wall time say as much about the other processes as about the target.
  /usr/bin/time -f "%U %S" -o "build-fuzz/fuzz-$t.time" \
  build-fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout="${TIMEOUT:-10}" -rss_limit_mb=4096 -detect_leaks=0 ${FUZZ_ARGS:-} \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$PWD/build-fuzz/findings/$t/" \
    "$PWD/build-fuzz/corpus/$t" "$PWD/tests/fuzz/$t/corpus" >"build-fuzz/fuzz-$t.log" 2>&1 || true
  local runs
  runs=$(grep -E '^stat::number_of_executed_units' "build-fuzz/fuzz-$t.log" | awk '{print $2}')
  # The time file's last line: when the target failed, its first says how it exited.
  local rate
  rate=$(awk -v r="${runs:-0}" -v s="$seconds" 'END {
           printf "%.1f a second, %.1f ms of processor a run", r / s, r ? ($1 + $2) * 1000 / r : 0 }' \
         "build-fuzz/fuzz-$t.time")
  echo "$t: ${runs:-no} runs ($rate), $(ls "build-fuzz/findings/$t" | wc -l) findings (build-fuzz/fuzz-$t.log)"
}
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  run "$t" &
done
wait
