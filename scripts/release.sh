#!/usr/bin/env bash
# Builds the release files into build-release/release/:
#   tilorm_<version>_amd64.deb    the Debian 12 package (installs into /opt/tilorm)
#   tilorm-<version>-amd64.tar.gz the portable folder
# Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
"$(dirname "$0")/install-deps.sh"

B=build-release
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# The distribution's hardening: fortified string functions, stack protector,
# read-only relocations bound at start (relro, bindnow), position-independent
# executables. No -g: the package strips the programs anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS) -pie"
cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=Release -DTILORM_PACKAGE=ON \
  -DTILORM_TESTS=OFF -DTILORM_BENCH=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  "$@" >/dev/null
cmake --build "$B" -j"${JOBS:-$(nproc)}"

# The guide is built by its own target when the tree has one.
GUIDE_TARGET=${GUIDE_TARGET:-guide}
if cmake --build "$B" --target help | grep -qE "^\.\.\. $GUIDE_TARGET( |\$)"; then
  cmake --build "$B" -j"${JOBS:-$(nproc)}" --target "$GUIDE_TARGET"
fi
for f in vemo.pdf history.txt; do
  [ -f "$B/app/$f" ] || echo "release.sh: внимание: $B/app/$f нет, в выпуск не войдёт" >&2
done

rm -rf "$B/release"
(cd "$B" && cpack -C Release)
ls -l "$B/release"/*.deb "$B/release"/*.tar.gz
