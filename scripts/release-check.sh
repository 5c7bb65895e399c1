#!/usr/bin/env bash
# Checks the release files on this machine (run by hand, as root; it installs
# and removes the package and creates two test users):
#  - builds them (scripts/release.sh; NOBUILD=1 uses what build-release/ has),
#  - runs lintian (pedantic) on the .deb and fails on an error; the tags an
#    /opt layout brings are overridden in packaging/lintian-overrides,
#  - checks the programs' hardening (hardening-check, when installed),
#  - installs the .deb with apt, checks the files, modes and the group,
#  - as clerks of the group: tilorm-cli create/import/dump/settings against
#    /opt/tilorm/OUT, one clerk writing the other's register,
#  - starts /opt/tilorm/tilorm under Xvfb and takes a screenshot,
#  - removes the package and lists what is left (registers and settings only),
#    reinstalls (the settings are kept), purges,
#  - unpacks the .tar.gz and runs both programs from the folder.
# Screenshots and listings go to build-release/check/. KEEP=1 leaves the
# package installed and the test users in place. CHROOT=1 also installs the
# package into a fresh Debian 12 made by debootstrap (CHROOT_DIR, default
# /var/tmp/tilorm-chroot; kept for the next run, so delete it for a fresh one).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
[ "$(id -u)" -eq 0 ] || { echo "release-check.sh: нужен root" >&2; exit 1; }

if [ "${NOBUILD:-0}" != 1 ]; then ./scripts/release.sh; fi
REL=$ROOT/build-release/release
CHK=$ROOT/build-release/check
DEB=$(ls "$REL"/tilorm_*_amd64.deb)
TGZ=$(ls "$REL"/tilorm-*-amd64.tar.gz)
rm -rf "$CHK"; mkdir -p "$CHK"
# What the test users read and write.
T=$(mktemp -d /tmp/tilorm-check.XXXXXX)
chmod 1777 "$T"
trap 'rm -rf "$T"' EXIT

failures=0
ok()   { echo "  ok   $*"; }
fail() { echo "  FAIL $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
D=/opt/tilorm
A=tilorm-check-a
B=tilorm-check-b
as() { local u=$1; shift; (cd /tmp && runuser -u "$u" -- "$@"); }

# A coupon document in the fund's format (windows-1251), two coupons.
doc() {
  printf '%s' '<?xml version="1.0" encoding="windows-1251"?><?BSERTIF1 version="0.1" povers="10"?><BIRTH_SERTIF>'
  printf '<HEADER FROM="\xC3\xCA\xC1" TO="Fund" DATE="2008.03.15" INN="77"/>'
  printf '<BTAL1 CHK="1" ><CERTIF SCERTIF="\xC2" NCERTIF="11" DCERTIF="2008.01.10" /></BTAL1>'
  printf '<BTAL1 CHK="0" ><CERTIF SCERTIF="\xC2" NCERTIF="12" /></BTAL1></BIRTH_SERTIF>'
}

# Starts a program under Xvfb as user $1 and screenshots its main window,
# the requisites (Ctrl+W: read from the settings file) and the open dialog
# (Ctrl+O: starts in the program's OUT/) into $3-main.png, -requisites.png,
# -open.png.
screenshot() {
  local user=$1 exe=$2 png=$3
  cat > "$T/shots.sh" <<SHOTS
cd '$T'
'$exe' & pid=\$!
w=\$(xdotool search --sync --onlyvisible --class tilorm | head -1)
sleep 3
import -window root '$T/main.png'
xdotool windowfocus --sync "\$w" key ctrl+w; sleep 2
import -window root '$T/requisites.png'
xdotool key Escape; sleep 1
xdotool windowfocus --sync "\$w" key ctrl+o; sleep 2
import -window root '$T/open.png'
kill \$pid; wait \$pid 2>/dev/null; true
SHOTS
  as "$user" timeout 60 xvfb-run -a -s "-screen 0 1280x900x24" sh "$T/shots.sh"
  for s in main requisites open; do
    mv "$T/$s.png" "$png-$s.png" 2>/dev/null && chown root:root "$png-$s.png" || true
  done
}

cleanup_state() {
  dpkg -s tilorm >/dev/null 2>&1 && dpkg --purge tilorm >/dev/null || true
  rm -f $D/OUT/check.* $D/OUT/check.'$'* 2>/dev/null || true
  rmdir $D/OUT $D 2>/dev/null || true
  for u in $A $B; do
    id "$u" >/dev/null 2>&1 && userdel -r "$u" 2>/dev/null || true
    rm -rf "/tmp/runtime-$u"
  done
}

echo "== lintian"
# Every tag, pedantic ones and overridden ones included, goes to the listing.
# lintian exits 2 whenever --show-overrides meets a --fail-on level, so the
# listing is taken without one and the verdict from a second, quiet run.
lintian --pedantic --display-info --show-overrides --fail-on none "$DEB" > "$CHK/lintian.txt" 2>&1 || true
cat "$CHK/lintian.txt"
lintian --pedantic --fail-on error "$DEB" > /dev/null 2>&1 && lint=0 || lint=$?
check "lintian: no error" test "$lint" -eq 0 -a "$(grep -c '^E: ' "$CHK/lintian.txt")" -eq 0
if command -v hardening-check >/dev/null; then
  H=$(mktemp -d /tmp/tilorm-hardening.XXXXXX)
  dpkg-deb -x "$DEB" "$H"
  # Control-flow protection is not among Debian 12's default flags.
  hardening-check --nocfprotection "$H/opt/tilorm/tilorm" "$H/opt/tilorm/tilorm-cli" > "$CHK/hardening.txt" 2>&1 &&
    ok "hardening: fortify, stack protector, relro, bindnow, PIE" ||
    { cat "$CHK/hardening.txt"; fail "hardening"; }
  rm -rf "$H"
fi

echo "== install $(basename "$DEB")"
cleanup_state
dpkg-deb -c "$DEB" > "$CHK/contents.txt"
dpkg-deb -I "$DEB" > "$CHK/info.txt"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB" > "$CHK/apt.log" 2>&1 || { cat "$CHK/apt.log"; exit 1; }
check "package installed" dpkg-query -W tilorm
for f in tilorm tilorm-cli tilorm.ini.default template/rsrt1.frf template/acct.frf; do
  check "$D/$f" test -f "$D/$f"
done
check "the forms' font installed" sh -c "fc-match -f '%{family}' 'Liberation Sans' | grep -q 'Liberation Sans'"
check "manual pages, Russian and English" \
  sh -c "man -w tilorm >/dev/null && man -w tilorm-cli >/dev/null && LANG=ru_RU.UTF-8 man -L ru -w tilorm-cli | grep -q /ru/"
check "tilorm.ini links to settings/" test "$(readlink $D/tilorm.ini)" = settings/tilorm.ini
check "tilorm-cli on the PATH" test "$(command -v tilorm-cli)" = /usr/bin/tilorm-cli
check "desktop entry" grep -qx 'Name=Тилорм' /usr/share/applications/tilorm.desktop
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry valid" desktop-file-validate /usr/share/applications/tilorm.desktop
fi
check "menu icon" test -s /usr/share/icons/hicolor/48x48/apps/tilorm.png
check "group tilorm" getent group tilorm
check "OUT: group tilorm, 2770" test "$(stat -c '%G %a' $D/OUT)" = "tilorm 2770"
check "settings/: group tilorm, 2770" test "$(stat -c '%G %a' $D/settings)" = "tilorm 2770"
check "settings file group-writable" test "$(stat -c '%G' $D/settings/tilorm.ini)" = tilorm -a -w $D/settings/tilorm.ini
check "programs not writable by the group" test "$(stat -c '%U %a' $D/tilorm)" = "root 755"
(stat -c '%A %U:%G %n' $D $D/* $D/settings/* $D/template/*; getfacl -p $D/OUT 2>/dev/null) > "$CHK/modes.txt"

echo "== clerks"
useradd -m -G tilorm $A
useradd -m -G tilorm $B
doc > "$T/feb.xml"; chmod 644 "$T/feb.xml"
check "create as $A" as $A tilorm-cli create $D/OUT/check.001
check "register keeps the group" test "$(stat -c '%G' $D/OUT/check.001)" = tilorm
check "register unreadable outside the group" test "$(( $(stat -c '%a' $D/OUT/check.001) % 10 ))" = 0
check "$B writes $A's register (import)" as $B tilorm-cli import "$T/feb.xml" $D/OUT/check.001
as $A tilorm-cli dump $D/OUT/check.001 > "$CHK/dump.txt"
check "dump as $A shows both coupons" grep -q '"NCERTIF":12' "$CHK/dump.txt"
check "settings saved by $B" grep -q 'TO=Fund' $D/settings/tilorm.ini
check "settings written as $A" as $A tilorm-cli settings FNAME "Фонд проверки"
check "settings read as $B" test "$(as $B tilorm-cli settings FNAME)" = "Фонд проверки"
check "settings still a link" test -L $D/tilorm.ini
check "appendix 2 printed from the installed templates" \
  as $A sh -c "cd '$T' && tilorm-cli print $D/OUT/check.001 --appendix2 --pdf '$T/appendix2.pdf'"
cp "$T/appendix2.pdf" "$CHK/" 2>/dev/null || true
check "a user outside the group cannot write OUT" \
  sh -c "! runuser -u nobody -- tilorm-cli create $D/OUT/check.002 2>/dev/null"

echo "== start the installed program"
screenshot $A $D/tilorm "$CHK/installed"
check "screenshots taken" test -s "$CHK/installed-main.png" -a -s "$CHK/installed-open.png"

echo "== dpkg -r"
dpkg -r tilorm > "$CHK/remove.log" 2>&1 || { cat "$CHK/remove.log"; fail "dpkg -r"; }
find $D -mindepth 1 | sort > "$CHK/left-after-remove.txt"
cat "$CHK/left-after-remove.txt"
check "only registers and settings left" \
  sh -c "! grep -Ev '^$D/(OUT|OUT/check\..*|settings|settings/tilorm\.ini)\$' '$CHK/left-after-remove.txt'"
check "tilorm-cli gone from the PATH" test ! -e /usr/bin/tilorm-cli
check "desktop entry gone" test ! -e /usr/share/applications/tilorm.desktop

echo "== reinstall: the settings are kept"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB" >> "$CHK/apt.log" 2>&1
check "settings survived" test "$(as $A tilorm-cli settings FNAME)" = "Фонд проверки"
check "register survived" as $B tilorm-cli dump $D/OUT/check.001
dpkg -i "$DEB" >> "$CHK/apt.log" 2>&1
check "installed over itself: settings kept" test "$(as $A tilorm-cli settings FNAME)" = "Фонд проверки"
check "installed over itself: OUT still shared" test "$(stat -c '%G %a' $D/OUT)" = "tilorm 2770"

echo "== dpkg --purge"
dpkg --purge tilorm > "$CHK/purge.log" 2>&1 || fail "dpkg --purge"
find $D -mindepth 1 2>/dev/null | sort > "$CHK/left-after-purge.txt" || true
cat "$CHK/left-after-purge.txt"
check "settings purged" test ! -e $D/settings
check "registers never deleted" test -f $D/OUT/check.001

echo "== portable folder $(basename "$TGZ")"
P=$(mktemp -d /tmp/tilorm-portable.XXXXXX)
tar -xzf "$TGZ" -C "$P"
F=$(ls -d "$P"/tilorm-*)
chown -R $A "$P"
tar -tzf "$TGZ" | sort > "$CHK/tgz-contents.txt"
check "folder has tilorm.ini, template/, OUT/" test -f "$F/tilorm.ini" -a -d "$F/template" -a -d "$F/OUT"
check "create in the folder" as $A "$F/tilorm-cli" create "$F/OUT/jan.002"
check "settings in the folder" as $A "$F/tilorm-cli" settings NAME "Проверка"
check "settings written beside the program" grep -q 'NAME=' "$F/tilorm.ini"
ln -s "$F/tilorm-cli" "$P/cli-link"
check "through a link it still finds its folder" test "$(as $A "$P/cli-link" settings NAME)" = "Проверка"
screenshot $A "$F/tilorm" "$CHK/portable"
check "screenshots taken" test -s "$CHK/portable-main.png" -a -s "$CHK/portable-open.png"
rm -rf "$P"

# A fresh Debian 12 (CHROOT=1): only what debootstrap's minimal system has,
# then apt installs the package with everything it depends on. The program
# draws on this machine's Xvfb through the shared X socket.
if [ "${CHROOT:-0}" = 1 ]; then
  echo "== fresh Debian 12 chroot"
  C=${CHROOT_DIR:-/var/tmp/tilorm-chroot}
  if [ ! -x "$C/usr/bin/apt-get" ]; then
    debootstrap --variant=minbase bookworm "$C" http://deb.debian.org/debian > "$CHK/debootstrap.log"
  fi
  mkdir -p "$C/tmp/.X11-unix"
  mount -t proc proc "$C/proc"
  mount -t devpts devpts "$C/dev/pts" -o newinstance,ptmxmode=0666
  mount --bind /tmp/.X11-unix "$C/tmp/.X11-unix"
  umount_chroot() { umount "$C/tmp/.X11-unix" "$C/dev/pts" "$C/proc" 2>/dev/null || true; }
  trap 'umount_chroot; rm -rf "$T"' EXIT
  cp "$DEB" "$C/tmp/tilorm.deb"
  in_chroot() { chroot "$C" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
  in_chroot sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/tilorm.deb' \
    > "$CHK/chroot-apt.log" 2>&1 || { tail -20 "$CHK/chroot-apt.log"; fail "apt install in the chroot"; }
  check "chroot: installed" in_chroot dpkg-query -W tilorm
  check "chroot: the forms' font installed" sh -c \
    "chroot '$C' fc-match -f '%{family}' 'Liberation Sans' | grep -q 'Liberation Sans'"
  check "chroot: every library found" sh -c "! chroot '$C' ldd /opt/tilorm/tilorm /opt/tilorm/tilorm-cli | grep -q 'not found'"
  in_chroot sh -c 'id clerk >/dev/null 2>&1 || useradd -m -G tilorm clerk'
  check "chroot: create and dump as a clerk" in_chroot runuser -u clerk -- sh -c \
    'cd /tmp && tilorm-cli create /opt/tilorm/OUT/check.001 && tilorm-cli dump /opt/tilorm/OUT/check.001'
  check "chroot: appendix 2 printed" in_chroot runuser -u clerk -- sh -c \
    'cd /tmp && tilorm-cli print /opt/tilorm/OUT/check.001 --appendix2 --pdf /tmp/a2.pdf && test -s /tmp/a2.pdf'
  Xvfb :77 -ac -screen 0 1280x900x24 -nolisten tcp & xpid=$!
  sleep 2
  in_chroot runuser -u clerk -- sh -c 'cd /tmp; DISPLAY=:77 /opt/tilorm/tilorm & p=$!; sleep 7; kill $p' \
    > "$CHK/chroot-run.log" 2>&1 &
  sleep 6
  DISPLAY=:77 import -window root "$CHK/chroot.png" || true
  wait $! 2>/dev/null || true
  kill $xpid; wait $xpid 2>/dev/null || true
  check "chroot: screenshot taken" test -s "$CHK/chroot.png"
  check "chroot: dpkg -r" in_chroot dpkg -r tilorm
  in_chroot find /opt/tilorm -mindepth 1 | sort > "$CHK/chroot-left-after-remove.txt"
  cat "$CHK/chroot-left-after-remove.txt"
  check "chroot: only registers and settings left" \
    sh -c "! grep -Ev '^$D/(OUT|OUT/check\..*|settings|settings/tilorm\.ini)\$' '$CHK/chroot-left-after-remove.txt'"
  in_chroot dpkg --purge tilorm >/dev/null 2>&1 || true
  in_chroot rm -rf /opt/tilorm /tmp/tilorm.deb
  umount_chroot
fi

if [ "${KEEP:-0}" = 1 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB" >> "$CHK/apt.log" 2>&1
else
  cleanup_state
  # The package keeps its group (files may still belong to it); the check
  # leaves this machine as it found it.
  if [ ! -e $D ] && getent group tilorm >/dev/null; then groupdel tilorm; fi
fi

echo "== $failures failure(s); screenshots and listings in $CHK"
[ "$failures" -eq 0 ]
