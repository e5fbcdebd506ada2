#!/usr/bin/env bash
# The Debian package on a bare Debian 12 system, as a new user gets it: installed with apt into a
# fresh root, the program started once by a user (its first start writes the login item, an XDG
# autostart entry), then the package removed with apt and purged. After each removal no autostart entry
# of the system or of the user may start a program that is gone (an entry whose TryExec names a
# missing program is skipped by the desktop, as the autostart rules say).
#   scripts/package-clean-root.sh [package.deb]     (default: the newest build/dodoze-ostrel_*.deb)
# Runs as root (debootstrap, chroot, mounts) with the Debian archive reachable
# (OSTREL_DEBIAN_MIRROR, default http://deb.debian.org/debian) and debootstrap installed
# (apt-get install debootstrap). The bare root is made once into OSTREL_CLEAN_ROOT_CACHE
# (default build/clean-root/base) and copied for each run; the logs go to OSTREL_LOG_DIR
# (default build/clean-root/logs); OSTREL_KEEP_ROOT=1 keeps the run's root for a look.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "clean-root: $*"; }
fail() {
  say "FAILED: $*"
  exit 1
}

[ "$(id -u)" = 0 ] || fail "run it as root (debootstrap, chroot and mounts need it)"
command -v debootstrap > /dev/null || fail "debootstrap is missing: apt-get install debootstrap"
# shellcheck disable=SC2012 # the package's own file names
deb="${1:-$(ls -t build/dodoze-ostrel_*.deb 2> /dev/null | head -1 || true)}"
[ -f "$deb" ] || fail "no package: make one with scripts/package.sh, or name it"
deb="$(realpath "$deb")"
mirror="${OSTREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
base="$(realpath -m "${OSTREL_CLEAN_ROOT_CACHE:-build/clean-root/base}")"
logs="$(realpath -m "${OSTREL_LOG_DIR:-build/clean-root/logs}")"
mkdir -p "$logs"

if [ ! -f "$base/etc/debian_version" ]; then
  say "making a bare Debian 12 root in $base (log: $logs/debootstrap.log)"
  rm -rf "$base" "$base.partial"
  mkdir -p "$(dirname "$base")"
  debootstrap --variant=minbase bookworm "$base.partial" "$mirror" > "$logs/debootstrap.log" 2>&1 \
    || { tail -20 "$logs/debootstrap.log"; fail "debootstrap"; }
  mv "$base.partial" "$base"
fi

root="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-clean-root.XXXXXX")"
ui_pid=""
# Ends what still runs inside the root (the program, the service it started), each by its id:
# only processes whose root is this run's root.
stop_root_processes() {
  local proc
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2> /dev/null)" = "$root" ]; then kill "${proc#/proc/}" 2> /dev/null || true; fi
  done
}
cleanup() {
  stop_root_processes
  umount "$root/dev/pts" "$root/dev" "$root/proc" 2> /dev/null || true
  if [ "${OSTREL_KEEP_ROOT:-0}" = 1 ]; then say "the root stays in $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT
cp -a "$base/." "$root/"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

say "installing $(basename "$deb") with apt (log: $logs/install.log)"
cp "$deb" "$root/tmp/"
{
  in_root apt-get update
  in_root DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")"
} > "$logs/install.log" 2>&1 || { tail -30 "$logs/install.log"; fail "the install"; }
for program in /usr/bin/dodoze-ostrel /usr/bin/dodoze-ostrel-service; do
  [ -x "$root$program" ] || fail "$program is not installed"
done

# Whether the root has the program (a path, or a name on its PATH).
# shellcheck disable=SC2016 # $1 is the inner shell's
root_has() { in_root sh -c 'command -v "$1"' sh "$1" > /dev/null; }

# The autostart rules: an entry starts its Exec program unless it is Hidden, or its TryExec names
# a program that is not there. Prints each entry that would start a missing program.
entries_starting_missing_programs() {
  local entry exec_line try program
  for entry in "$root"/etc/xdg/autostart/*.desktop "$root"/root/.config/autostart/*.desktop \
    "$root"/home/*/.config/autostart/*.desktop; do
    [ -f "$entry" ] || continue
    grep -qi '^Hidden=true' "$entry" && continue
    try="$(sed -n 's/^TryExec=//p' "$entry" | head -1)"
    if [ -n "$try" ] && ! root_has "$try"; then continue; fi
    exec_line="$(sed -n 's/^Exec=//p' "$entry" | head -1)"
    program="${exec_line%% *}"
    program="${program//\"/}"
    if ! root_has "$program"; then
      echo "${entry#"$root"}: starts $program, which is not there"
    fi
  done
}

say "a user's first start writes the login item"
in_root useradd --create-home --shell /bin/sh tester
uid="$(in_root id -u tester)"
mkdir -p "$root/run/user/$uid"
chmod 700 "$root/run/user/$uid"
in_root chown tester:tester "/run/user/$uid"
chroot --userspec=tester:tester "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/tester \
  USER=tester XDG_RUNTIME_DIR="/run/user/$uid" QT_QPA_PLATFORM=offscreen /usr/bin/dodoze-ostrel \
  > "$logs/first-start.log" 2>&1 &
ui_pid=$!
entry="$root/home/tester/.config/autostart/com.dodoze.ostrel.desktop"
for _ in $(seq 1 120); do
  [ -f "$entry" ] && break
  kill -0 "$ui_pid" 2> /dev/null || break
  sleep 0.5
done
[ -f "$entry" ] || { tail -30 "$logs/first-start.log"; fail "no login item after the first start"; }
cp "$entry" "$logs/login-item.desktop"
say "login item: $(grep -E '^(Exec|TryExec)=' "$entry" | tr '\n' ' ')"
grep -q '^TryExec=/usr/bin/dodoze-ostrel-service$' "$entry" || fail "the login item names no TryExec of the service"
missing="$(entries_starting_missing_programs)"
[ -z "$missing" ] || fail "while installed: $missing"
kill "$ui_pid" 2> /dev/null || true
wait "$ui_pid" 2> /dev/null || true
stop_root_processes

# Removed with apt, then purged (a package installed from a file is no longer known to apt once
# removed: dpkg purges what is left of it).
for step in remove purge; do
  if [ "$step" = remove ]; then removal="apt-get remove -y dodoze-ostrel"; else removal="dpkg --purge dodoze-ostrel"; fi
  say "$removal (log: $logs/$step.log)"
  # shellcheck disable=SC2086 # the command's words
  in_root DEBIAN_FRONTEND=noninteractive $removal > "$logs/$step.log" 2>&1 || { tail -30 "$logs/$step.log"; fail "$removal"; }
  [ ! -e "$root/usr/bin/dodoze-ostrel-service" ] || fail "the service program is still there after $removal"
  [ -f "$entry" ] && say "the user's login item stays in their folder (no package removes a user's files)"
  missing="$(entries_starting_missing_programs)"
  [ -z "$missing" ] || fail "after $removal: $missing"
done

# The check itself: the same entry without its TryExec line starts the removed service.
mkdir -p "$root/etc/xdg/autostart"
sed '/^TryExec=/d' "$entry" > "$root/etc/xdg/autostart/without-tryexec.desktop"
[ -n "$(entries_starting_missing_programs)" ] || fail "the check missed an entry without TryExec"
rm "$root/etc/xdg/autostart/without-tryexec.desktop"

say "passed: no autostart entry starts a missing program once the package is removed"
