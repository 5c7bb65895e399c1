#!/usr/bin/env bash
# Checks a laid-out guide: every contents line names the page its heading is
# on, and every page after the title carries its own number at the bottom.
# The built guide also has a bookmark for every section and a link from every
# contents line, both to the section's page (read back with mutool).
#   check_guide.sh GUIDE.pdf
#   check_guide.sh --long MAKE_GUIDE WORKDIR   (a guide whose contents take
#                                              more than one page)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

check() {
  local pdf=$1 links=${2:-}
  local pages
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
  [ "$pages" -ge 3 ] || { echo "$pdf: only $pages pages"; return 1; }

  # The text is searchable: its letters come out of the PDF as letters.
  pdftotext -f 2 -l 2 "$pdf" - | grep -q 'Содержание' ||
    { echo "$pdf: page 2 does not read 'Содержание' (the text lost its Unicode)"; return 1; }

  # Page numbers at the foot of every page but the title.
  local p last
  for ((p = 2; p <= pages; p++)); do
    last=$(pdftotext -f "$p" -l "$p" -layout "$pdf" - | tr -d '\f' | awk 'NF {l=$0} END {gsub(/^ +| +$/, "", l); print l}')
    [ "$last" = "$p" ] || { echo "$pdf: page $p ends with '$last', not its number"; return 1; }
  done

  # The contents: from page 2 up to the page before the first one it names.
  local entries first=0
  entries=$(mktemp)
  for ((p = 2; p <= pages; p++)); do
    if [ "$first" -gt 0 ] && [ "$p" -ge "$first" ]; then break; fi
    pdftotext -f "$p" -l "$p" -layout "$pdf" - |
      sed -nE 's/^ *([0-9]+\.([0-9]+\.)?) +(.*[^ ]) +([0-9]+) *$/\1\t\3\t\4/p' >> "$entries"
    [ "$first" -gt 0 ] || first=$(head -n1 "$entries" | cut -f3)
    first=${first:-0}
  done
  local n
  n=$(wc -l < "$entries")
  [ "$n" -gt 0 ] || { echo "$pdf: no contents lines found"; rm -f "$entries"; return 1; }

  local fail=0 number title page text
  while IFS=$'\t' read -r number title page; do
    # A heading may wrap: compare with the page's text on one line.
    text=$(pdftotext -f "$page" -l "$page" "$pdf" - | tr '\n' ' ' | tr -s ' ')
    if [[ "$text" != *"$number $title"* ]]; then
      echo "$pdf: '$number $title' is not on page $page"
      fail=1
    fi
  done < "$entries"
  if [ -n "$links" ]; then
    local found
    found=$(mutool run "$here/check_links.js" "$pdf" "$entries" 2>&1) || fail=1
    if grep -v '^bookmarks: ' <<< "$found" | grep -q .; then
      echo "$found" | grep -v '^bookmarks: '
      fail=1
    fi
    # Each contents line checked has its link; the outline holds as many
    # sections as the contents pages have links.
    if ! grep -qxE "bookmarks: ([0-9]+), links: $n, contents links: \1" <<< "$found"; then
      echo "$pdf: $n contents lines, but $(tail -n1 <<< "$found")"
      fail=1
    fi
  fi
  rm -f "$entries"
  [ "$fail" -eq 0 ] && echo "$pdf: $pages pages, $n contents lines match their pages${links:+, bookmarks and links}"
  return "$fail"
}

if [ "${1:-}" = "--long" ]; then
  maker=$2
  work=$3
  mkdir -p "$work"
  src="$work/long.md"
  {
    echo "% Проба"
    echo "% Длинное оглавление"
    echo
    for ((s = 1; s <= 14; s++)); do
      echo "# Раздел номер $s"
      echo
      for ((k = 1; k <= 5; k++)); do
        echo "## Подраздел $s.$k о работе"
        echo
        # Paragraphs of varied length, so headings fall anywhere on a page.
        for ((r = 0; r < (s * k) % 7 + 1; r++)); do
          echo "Текст подраздела для проверки вёрстки: строки переносятся, страницы кончаются в разных местах, а номера страниц в оглавлении должны совпасть с настоящими."
          echo
        done
      done
    done
  } > "$src"
  QT_QPA_PLATFORM=offscreen "$maker" "$src" "$work/long.pdf" >/dev/null
  check "$work/long.pdf"
else
  check "$1" links
fi
