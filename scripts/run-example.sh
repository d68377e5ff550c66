#!/usr/bin/env bash
# Sets up, builds and runs kelhost on the sample job; output lands in out/example.
# It shares the build tree of scripts/test.sh, so the two commands build one configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON >/dev/null
cmake --build build --target kelhost
mkdir -p out/example
build/kernel/kelhost examples/sample.json -o out/example
echo "kelhost: sample job done; output in out/example"
