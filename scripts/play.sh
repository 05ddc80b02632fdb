#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILFEN_TESTS=OFF -DQUILFEN_BENCHMARKS=OFF
cmake --build build/release --target quilvesk
exec build/release/shell/quilvesk "$@"
