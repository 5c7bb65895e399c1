#!/usr/bin/env bash
# Builds the widget-free layers and their tests with AddressSanitizer and
# UBSan into build-asan/ and runs them. A compiler warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
"$(dirname "$0")/install-deps.sh"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTILORM_SANITIZE=ON -DTILORM_GUI=OFF -DTILORM_BENCH=OFF \
  -DTILORM_WERROR=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$(nproc)"
