#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, then
# the widget-free suites again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
scripts/test-sanitize.sh
