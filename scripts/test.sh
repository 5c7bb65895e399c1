#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, then
# the widget-free suites again under AddressSanitizer and UBSan. The C++
# sources must be formatted as .clang-format says, and include only what
# their layer may use (scripts/check-layers.sh). A compiler warning fails
# the builds here (not in run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
WERROR=ON scripts/build.sh
scripts/check-format.sh
scripts/check-layers.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
scripts/test-sanitize.sh
