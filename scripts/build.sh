#!/usr/bin/env bash
# Configures and builds into build/ (the programs land in build/app).
# WERROR=ON makes a compiler warning fail the build (scripts/test.sh sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
"$(dirname "$0")/install-deps.sh"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILORM_WERROR="${WERROR:-OFF}" "$@" >/dev/null
cmake --build build -j"$(nproc)"
