#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build/release}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLAVORA_TESTS=OFF
cmake --build "$BUILD_DIR" -j"$(nproc)"
DATA_DIR="${CLAVORA_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/Tarvo/Clavora/Data}"
mkdir -p "$DATA_DIR"
exec "$BUILD_DIR/src/app/clavora" "datapath=$DATA_DIR" "$@"
