#!/usr/bin/env bash
# Sets up, builds the sanitized test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
