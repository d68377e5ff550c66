#!/usr/bin/env bash
# Sets up, builds the sanitized test build and runs every test; checks that the fuzz build
# (clang) still compiles; then builds the unit suites again optimised, without sanitizers, and
# runs them there: undefined behaviour the sanitizers let pass (a freed address reused, an
# uninitialised read) often shows only so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
# Parsed only, not built: a second full build would cost as much as the first.
scripts/check-fuzz-build.sh
# No debug information: the optimised tree is only run, and builds faster without it.
scripts/configure-optimised.sh
cmake --build build-opt --target unit_tests
ctest --test-dir build-opt -L unit --output-on-failure -j "$(nproc)"
