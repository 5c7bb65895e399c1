#!/usr/bin/env bash
# Holds the layer table: each source file may include only the project
# headers of its own layer and the layers below it, and only the files whose
# names put them in a layer's Qt library (as CMakeLists.txt sorts them) may
# include Qt. Lists every include that breaks the table and fails on any.
set -euo pipefail
cd "$(dirname "$0")/.."

# layer | what its widget-free files may include | what its Qt files may include too | Qt file names
# (besides the project's folders: Qt, and libxml for the XML parser, which only the exchange layer uses)
LAYERS=(
  "core|core||"
  "storage|core storage||"
  "exchange|core storage exchange libxml||"
  "registers|core storage exchange registers|widgets Qt|^(uCustFrame|ufrmt[0-9]|frame_)"
  "printing|core storage exchange registers printing|report widgets Qt|^(udlgPrn|print_)"
  "report|core report Qt||"
  "widgets|core storage widgets Qt||"
  "shell|core storage exchange registers printing shell|report widgets Qt|^(uMain|uCfg|ufmdict|uMRUList|uLstFrame|About|shell_)"
)

bad=0
for row in "${LAYERS[@]}"; do
  IFS='|' read -r layer plain qt qtnames <<<"$row"
  for f in src/"$layer"/*.cpp src/"$layer"/*.h; do
    [ -e "$f" ] || continue
    allowed=" $plain "
    name=$(basename "$f")
    if [ -n "$qtnames" ] && [[ "$name" =~ $qtnames ]]; then allowed="$allowed $qt "; fi
    while IFS= read -r line; do
      inc=${line#*#include }
      case "$inc" in
        \"*/*\")
          dir=${inc#\"}
          dir=${dir%%/*}
          if [[ "$allowed" != *" $dir "* ]]; then
            echo "$f: $inc ($layer may not use $dir)"
            bad=1
          fi
          ;;
        \<Q*)
          if [[ "$allowed" != *" Qt "* ]]; then
            echo "$f: $inc ($layer here is widget-free)"
            bad=1
          fi
          ;;
        \<libxml/*)
          if [[ "$allowed" != *" libxml "* ]]; then
            echo "$f: $inc ($layer may not use libxml)"
            bad=1
          fi
          ;;
      esac
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$f" || true)
  done
done
exit $bad
