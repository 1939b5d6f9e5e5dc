#!/usr/bin/env bash
# Runs every benchmark of an optimised build: bash bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
for b in "$build"/bench/*_bench; do
    echo "== $(basename "$b")"
    "$b"
done
