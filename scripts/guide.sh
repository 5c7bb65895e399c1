#!/usr/bin/env bash
# Rebuilds the user's guide with current pictures: takes every picture from
# the real program under Xvfb into docs/guide/img, then lays out
# build/app/vemo.pdf. Run from anywhere; uses the build/ folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target guide_shots make_guide

# The picture taker runs from a folder of its own named like the program's,
# with the templates beside it: the file dialogs show that folder.
work=/tmp/tilorm-guide
rm -rf "$work"
mkdir -p "$work/tilorm"
cp "$build/guide-shots/guide_shots" "$work/tilorm/"
cp -r "$root/data/template" "$work/tilorm/template"
cp "$root/data/history.txt" "$work/tilorm/history.txt"

shots="$work/img"
# Run from its own folder: printing leaves its document in the current one.
# A clerk's desktop is Russian: Qt's file dialogs take their dates and sizes
# from the session's locale (read from the environment, so no generated
# locale is needed), and under C they would show «Dec» and «KiB».
(cd "$work/tilorm" &&
  xvfb-run -a -s "-screen 0 1280x1024x24" env -u LC_ALL QT_QPA_PLATFORM=xcb LANG=ru_RU.UTF-8 ./guide_shots "$shots" >/dev/null)

mkdir -p docs/guide/img
rm -f docs/guide/img/*.png
cp "$shots"/*.png docs/guide/img/
rm -rf "$work"
echo "pictures: $(ls docs/guide/img/*.png | wc -l) in docs/guide/img"

cmake --build "$build" -j2 --target guide
echo "guide: $build/app/vemo.pdf"
