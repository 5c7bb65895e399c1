#!/bin/sh
# Writes tilorm-cli's Russian manual page: the template with its command list
# taken from the program's own --help, so that the page lists what the
# program has.
#   cli-manpage.sh TILORM-CLI TEMPLATE OUT
set -eu
cli=$1 template=$2 out=$3

commands=$(mktemp)
trap 'rm -f "$commands" "$out.part"' EXIT
# --help lists each command as "  USAGE" and its summary indented below.
"$cli" --help | awk '
  function roff(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    gsub(/"/, "\\(dq", s)
    if (s ~ /^[.'"'"']/) s = "\\&" s
    return s
  }
  /^  [^ ]/ { sub(/^ +/, ""); printf ".TP\n.B %s\n", roff($0); n++; next }
  /^      / { sub(/^ +/, ""); print roff($0); next }
  END { if (n == 0) exit 1 }
' > "$commands" || { echo "cli-manpage.sh: $cli --help lists no command" >&2; exit 1; }

awk -v list="$commands" '
  $0 == "@COMMANDS@" { while ((getline l < list) > 0) print l; next }
  { print }
' "$template" > "$out.part"
mv "$out.part" "$out"
