#!/usr/bin/env bash
# Checks that what docs/interop.md tells IT staff to run reads a register as
# the program does: writes registers of every kind through tilorm-cli, runs
# each marked block of the document word for word on a copy, and compares the
# result with "tilorm-cli dump". Run by hand (it installs the third-party
# tools from the distribution), not part of the test run.
#
#   scripts/interop-check.sh [--no-install] [--keep] [--build-dir DIR] [--doc FILE]
#
# --keep leaves the work folder (every block's files, log and diff) in place;
# --doc checks another copy of the document, e.g. an edited one.
#
# Exit status: 0 when every check passes, 1 when one fails, 2 on a setup error.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DOC=$ROOT/docs/interop.md
HELPERS=$ROOT/scripts/interop
# The tools' Python modules come as Debian packages: use the distribution's
# interpreter, not whatever python3 is first on PATH.
PY=/usr/bin/python3
BUILD=$ROOT/build
INSTALL=1
KEEP=0
KINDS=(001 002 031 032)

while [ $# -gt 0 ]; do
  case $1 in
    --no-install) INSTALL=0 ;;
    --keep) KEEP=1 ;;
    --build-dir) BUILD=$2; shift ;;
    --doc) DOC=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "Неизвестный ключ: $1" >&2; exit 2 ;;
  esac
  shift
done

die() { echo "ОШИБКА: $*" >&2; exit 2; }

# ---- tools --------------------------------------------------------------------

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

install_tools() {
  local want=(gdal-bin python3-dbfread python3-dbf shapelib libreoffice-base-drivers) missing=()
  # Any Calc will do; the window-less one is the small one.
  installed libreoffice-calc || installed libreoffice-calc-nogui || want+=(libreoffice-calc-nogui)
  for p in "${want[@]}"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$INSTALL" -eq 0 ]; then die "не установлены пакеты: ${missing[*]} (запустите без --no-install)"; fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "для установки ${missing[*]} нужны права root"
    sudo=(sudo)
  fi
  echo "Установка: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null \
    || die "apt-get не установил ${missing[*]}"
}

build_cli() {
  CLI=$BUILD/app/tilorm-cli
  if [ ! -x "$CLI" ]; then
    echo "Сборка tilorm-cli в $BUILD"
    # A build dir someone configured keeps its options; a new one gets only what the CLI needs.
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
      local launcher=()
      command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
      cmake -S "$ROOT" -B "$BUILD" -DTILORM_GUI=OFF -DTILORM_TESTS=OFF -DTILORM_BENCH=OFF "${launcher[@]}" >/dev/null
    fi
    cmake --build "$BUILD" -j2 --target tilorm-cli >/dev/null
  fi
  [ -x "$CLI" ] || die "нет $CLI"
}

install_tools
build_cli
[ -f "$DOC" ] || die "нет $DOC"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/interop-check.XXXXXX")
# The LibreOffice commands of the document name their own profile folder; one
# that this run brings into being goes with the work folder.
LO_PROFILE=/tmp/lo-reestr
lo_profile_new=0
[ -e "$LO_PROFILE" ] || lo_profile_new=1
cleanup() {
  [ "$lo_profile_new" -eq 1 ] && rm -rf "$LO_PROFILE"
  [ "$KEEP" -eq 1 ] || rm -rf "$WORK"
}
trap cleanup EXIT
[ "$KEEP" -eq 1 ] && echo "Рабочая папка: $WORK"

# The blocks run with the distribution's python3 and this build's tilorm-cli.
mkdir -p "$WORK/bin"
ln -s "$PY" "$WORK/bin/python3"
ln -s "$CLI" "$WORK/bin/tilorm-cli"
export PATH=$WORK/bin:$PATH

compare() { "$PY" "$HELPERS/compare.py" "$@"; }

# ---- registers ----------------------------------------------------------------

# Each kind gets the coupons of its submission document: a full coupon, a
# sparse one (never-filled fields stay NUL), one marked deleted, and one with
# cleared dates and the widest numbers. Coupons 3-1 and 3-2 share a document.
echo "tilorm-cli: $CLI"
mkdir -p "$WORK/registers"
for k in "${KINDS[@]}"; do
  case $k in 001) src=1 ;; 002) src=2 ;; *) src=3 ;; esac
  reg=$WORK/registers/jan.$k
  iconv -f UTF-8 -t CP1251 "$HELPERS/coupons-$src.xml" > "$WORK/registers/coupons-$k.xml"
  "$CLI" create "$reg"
  "$CLI" --settings "$WORK/registers/tilorm.ini" import "$WORK/registers/coupons-$k.xml" "$reg" >/dev/null
  compare mark-deleted "$reg" 2
  "$CLI" dump "$reg" > "$WORK/registers/dump-$k.jsonl"
  compare reference "$reg" "$WORK/registers/dump-$k.jsonl" > "$WORK/registers/ref-$k.tsv"
  forms=$(compare forms "$reg")
  # The check means something only if the register holds every form of an
  # empty field that the document talks about.
  for f in nul-number nul-date x14-date nul-text deleted; do
    case " $forms " in *" $f=0 "*) die "в реестре .$k нет поля вида $f ($forms)" ;; esac
  done
  [ "$(wc -l < "$WORK/registers/ref-$k.tsv")" -eq 4 ] || die "tilorm-cli dump .$k: ожидалось 3 живых талона"
  echo "Реестр .$k: 4 талона, один помечен удалённым; пустые поля: $forms"
done

# ---- checks -------------------------------------------------------------------

compare blocks "$DOC" "$WORK/doc"
shopt -s nullglob
metas=("$WORK"/doc/checks/*.meta)
[ ${#metas[@]} -gt 0 ] || die "в $DOC нет отмеченных блоков"

pass=0
fail=0
for meta in "${metas[@]}"; do
  { read -r name; read -r output; read -r format; read -r expect; } < "$meta"
  script=${meta%.meta}.sh
  failed_kinds=()
  detail=""
  for k in "${KINDS[@]}"; do
    dir=$WORK/run/$name/$k
    mkdir -p "$dir"
    cp "$WORK/registers/jan.$k" "$dir/"
    for f in "$WORK"/doc/files/*; do cp "$f" "$dir/"; done
    # The document's blocks name the coupon 2 register; the other kinds run
    # the same commands on their own file.
    sed "s/jan\.002/jan.$k/g" "$script" > "$dir/run.sh"
    status=0
    (cd "$dir" && timeout 600 bash -e -o pipefail run.sh) > "$dir/log" 2>&1 || status=$?
    rows=$dir/rows.tsv
    if [ -s "$dir/$output" ]; then
      compare rows "$format" "$dir/jan.$k" "$dir/$output" > "$rows" 2>> "$dir/log" || : > "$rows"
    else
      : > "$rows"
    fi
    same=0
    diff -u "$WORK/registers/ref-$k.tsv" "$rows" > "$dir/diff" && same=1
    if [ -z "$expect" ]; then
      # A workaround: the commands succeed and read exactly what the program holds.
      if [ "$status" -ne 0 ] || [ "$same" -ne 1 ]; then
        failed_kinds+=(".$k")
        [ -n "$detail" ] || detail=$(
          [ "$status" -ne 0 ] && { echo "  код возврата $status; журнал:"; tail -n 5 "$dir/log" | sed 's/^/    /'; }
          [ "$same" -ne 1 ] && { echo "  расхождение с tilorm-cli dump (.$k):"; head -n 12 "$dir/diff" | sed 's/^/    /'; }
          true
        )
      fi
    else
      # A misreading the document warns about: it must really happen, and show as told.
      if [ "$same" -eq 1 ] && [ "$status" -eq 0 ]; then
        failed_kinds+=(".$k")
        [ -n "$detail" ] || detail="  ошибки, о которой пишет памятка, нет: прочитано верно (.$k)"
      elif ! grep -qF -- "$expect" "$dir/log" "$rows" "$dir/$output" 2>/dev/null; then
        failed_kinds+=(".$k")
        [ -n "$detail" ] || detail="  ошибка есть, но не та: нет \"$expect\" (.$k), см. $dir"
      fi
    fi
  done
  if [ -n "$expect" ]; then what="ошибка без обхода подтверждена («$expect»)"; else what="совпадает с tilorm-cli dump"; fi
  if [ ${#failed_kinds[@]} -eq 0 ]; then
    printf 'PASS  %-18s %s: %s\n' "$name" "${KINDS[*]/#/.}" "$what"
    pass=$((pass + 1))
  else
    printf 'FAIL  %-18s %s\n%s\n' "$name" "${failed_kinds[*]}" "$detail"
    fail=$((fail + 1))
  fi
done

echo "Итог: PASS $pass, FAIL $fail"
[ "$fail" -eq 0 ]
