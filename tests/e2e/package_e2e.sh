#!/usr/bin/env bash
# The Debian package, as a user gets it:
# - built from a copy of the tree with `dpkg-buildpackage -b -us -uc` (its build-time tests
#   included), and lintian finds no error or warning in it;
# - installed with apt-get, then run by an ordinary user (the user "nobody" when the tests run as
#   root) from its desktop entry's command, in the home folder, under openbox: a game to its report;
# - removed again, the user's settings and memory image left as they were.
# Installing a package changes the system: the test is skipped (77) where it may not (no root and
# no sudo) or where a lunira package is installed already (it would be replaced and removed).
#
#   package_e2e.sh SOURCE_DIR OUTPUT_DIR
set -euo pipefail

source_dir=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "package_e2e: SKIPPED: neither root nor sudo without a password" >&2; exit 77; }
  as_root=(sudo -n)
fi
# Any state but "not installed" (installed, half-installed, its configuration files left) is a
# package of someone else's.
if [ -n "$(dpkg-query -W -f='${db:Status-Abbrev}' lunira 2>/dev/null | grep -v '^un')" ]; then
  echo "package_e2e: SKIPPED: a lunira package is on this system already" >&2
  exit 77
fi
# apt waits for a lock another apt holds (an unattended upgrade) instead of failing at once.
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q)

# The copy is built in the same place each time, so that ccache, where there is one, finds a second
# run's compiler calls the same as the first's and the build takes a minute instead of five.
scratch=$out/package-tree
rm -rf "$scratch"
mkdir -p "$scratch"
home=$(mktemp -d /tmp/lunira-home.XXXXXX)
to_remove+=("$scratch" "$home")
launchers=()
if command -v ccache >/dev/null 2>&1; then
  # debhelper gives the build a home of its own: the cache is named, not found through it.
  launchers=(CCACHE_DIR="$(ccache -k cache_dir)" CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
installed=0
remove_package() {
  [ "$installed" = 1 ] || return 0
  installed=0
  "${apt_get[@]}" purge lunira >"$out/remove.log" 2>&1
}
trap 'remove_package || true; cleanup' EXIT

# A copy of the tree as a clone has it (with what is not committed yet, without what git ignores:
# builds, a memory image).
mkdir "$scratch/lunira"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | tar -cf - --no-recursion --null -T -) |
    tar -xf - -C "$scratch/lunira"
else
  (cd "$source_dir" && tar --exclude=./build --exclude='./build-*' --exclude='./obj-*' -cf - .) | tar -xf - -C "$scratch/lunira"
fi
# Bounded well within the test's own time, so that a build that hangs still leaves by the way out
# that removes what this script installed and started.
(cd "$scratch/lunira" && env "${launchers[@]}" DEB_BUILD_OPTIONS="parallel=2" timeout 1200 dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1 ||
  fail "dpkg-buildpackage failed: $(tail -20 "$out/build.log")"
deb=$(ls "$scratch"/lunira_*.deb)
changes=$(ls "$scratch"/lunira_*.changes)
lintian --fail-on error,warning --info "$changes" >"$out/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$out/lintian.log")"
for label in unit gui integration; do
  grep -q "^$label  *= " "$out/build.log" || fail "the package build ran no $label tests"
done

# Noted first: a package that dpkg unpacked but could not set up is removed too.
installed=1
"${apt_get[@]}" install --no-install-recommends "$deb" >"$out/install.log" 2>&1 ||
  fail "apt-get could not install the package: $(tail -5 "$out/install.log")"
[ -x /usr/bin/lunira ] || fail "the package put no /usr/bin/lunira"
entry=/usr/share/applications/org.lunirahost.Lunira.desktop
[ -f "$entry" ] || fail "the package has no desktop entry"
entry_exec=$(sed -n 's/^Exec=//p' "$entry")

# The ordinary user, in a home folder of their own, from the desktop entry's command.
mkdir -m 700 "$home/runtime"
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$home"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
start_display
start_openbox
work=$home
program_path=$(PATH=/usr/bin:/bin command -v "$entry_exec") || fail "the desktop entry's Exec '$entry_exec' is not on the PATH"
# Sound goes to SDL's dummy device, which keeps time without a sound server; the speech service is
# not asked for (a start must not spawn one that outlives the test).
launch HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime" PULSE_RUNTIME_PATH="$home/runtime/pulse" SDL_AUDIODRIVER=dummy SPEECHD_ADDRESS="unix_socket:$home/no-speechd.sock" \
  LUNIRA_REPORT_SPEECH=1 LUNIRA_REPORT_READY=1
wait_for_ready
grep -q '^lunira: ' "$out/program.log" && fail "a start-up error: $(grep '^lunira: ' "$out/program.log")"
main_window
said_game_to_shot_count
wait_for_dialog
wait_for_active '^Vlož data$'
said_ten_shots_to_the_next_game
since=$(said_count)
xdotool key space   # no more games
wait_for_said "$since" 'hotovo'
xdotool key alt+F4
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Alt+F4 did not end the installed program"
ended=$(how_it_ended)
[ "$ended" = "ended with exit status 0" ] || fail "the installed program $ended"
settings="$home/.config/lunira/lunira.ini"
memory="$home/.local/share/lunira/ram.dat"
[ -f "$settings" ] || fail "no settings file in the user's folder"
[ "$(stat -c %s "$memory" 2>/dev/null)" = 65536 ] || fail "no memory image in the user's data folder"
before=$(sha256sum "$settings" "$memory")

remove_package || fail "apt-get could not remove the package: $(tail -5 "$out/remove.log")"
[ ! -e /usr/bin/lunira ] || fail "/usr/bin/lunira is still there after the package was removed"
[ ! -e /usr/share/lunira ] || fail "/usr/share/lunira is still there after the package was removed"
[ "$(sha256sum "$settings" "$memory")" = "$before" ] || fail "removing the package changed the user's files"
echo "package_e2e: passed: $(basename "$deb") built, lintian clean, installed, a game played by an ordinary user, removed"
