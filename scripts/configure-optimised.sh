#!/usr/bin/env bash
# Configures the optimised tree build-opt (no sanitizers, no debug information): the tree
# scripts/run-example.sh runs the sample job in and scripts/test.sh runs the unit suites in
# a second time. One configuration, so the two commands share one tree.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-opt -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  >/dev/null
