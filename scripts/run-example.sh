#!/usr/bin/env bash
# Sets up, builds and runs kelhost on the sample job; output lands in out/example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --target kelhost
mkdir -p out/example
build-release/kernel/kelhost examples/sample.json -o out/example
