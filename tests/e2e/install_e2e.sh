#!/usr/bin/env bash
# The installed program, as a user gets it from `cmake --install`:
# - the prefix holds the program, its data files, a desktop entry, an icon, AppStream metainfo and a
#   man page, each valid under its validator;
# - made read-only, and run by an ordinary user (the user "nobody" when the tests run as root, for
#   whom no folder's permissions count) from an empty folder under Xvfb, it starts without an error
#   box, plays a game, and keeps its settings and memory image in the user's own folders, writing
#   nothing in the prefix or the working folder.
#
#   install_e2e.sh BUILD_DIR OUTPUT_DIR
set -euo pipefail

build=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/desktop.sh"

prefix=$(mktemp -d /tmp/lunira-prefix.XXXXXX)
home=$(mktemp -d /tmp/lunira-home.XXXXXX)
work=$(mktemp -d /tmp/lunira-empty.XXXXXX)
to_remove+=("$prefix" "$home")

cmake --install "$build" --prefix "$prefix" >"$out/install.log"
id=org.lunirahost.Lunira
for file in bin/lunira share/lunira/sounds.dat share/lunira/czech.ebt share/lunira/czech.eky \
            share/lunira/english.eky share/lunira/slovak.eky share/applications/$id.desktop \
            share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml share/man/man1/lunira.1; do
  [ -f "$prefix/$file" ] || fail "the installation lacks $file"
done
desktop-file-validate "$prefix/share/applications/$id.desktop" >"$out/desktop-file.log" 2>&1 ||
  fail "the desktop entry is not valid: $(cat "$out/desktop-file.log")"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$out/metainfo.log" 2>&1 ||
  fail "the metainfo is not valid: $(cat "$out/metainfo.log")"
warnings=$(groff -man -ww -z "$prefix/share/man/man1/lunira.1" 2>&1)
[ -z "$warnings" ] || fail "the man page has faults: $warnings"
"$prefix/bin/lunira" --version | grep -q '^lunira [0-9]' || fail "--version does not answer"

chmod -R a+rX,a-w "$prefix"
installed="$out/installed.stamp"
touch "$installed"
mkdir -m 700 "$home/runtime"
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$home" "$work"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
start_display
# The speech service is not asked for (a start must not spawn one that outlives the test); sound goes
# to SDL's dummy device, which keeps time without a sound server.
program_path="$prefix/bin/lunira"
launch HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime" SDL_AUDIODRIVER=dummy SPEECHD_ADDRESS="unix_socket:$home/no-speechd.sock"

wid=$(find_window '^lunira - ' 100)
[ -n "$wid" ] || fail "no main window"
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^lunira$' 2>/dev/null)" ] || fail "an error box at start"
grep -q '^lunira: ' "$out/program.log" && fail "a start-up error: $(grep '^lunira: ' "$out/program.log")"
[ -f "$home/.config/lunira/lunira.ini" ] || fail "no settings file in the user's configuration folder"

xdotool windowfocus --sync "$wid"
start_game_to_shot_count
xdotool type --delay 150 10
xdotool key Return
answer_shots_until_report 10
sleep 15            # the report, the record and the beeps
xdotool key space   # no more games
wait_for_text 'hotovo'

xdotool key alt+F4
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Alt+F4 did not end the program"
[ "$(stat -c %s "$home/.local/share/lunira/ram.dat" 2>/dev/null)" = 65536 ] ||
  fail "no memory image in the user's data folder"
[ -z "$(ls -A "$work")" ] || fail "the working folder was written: $(ls -A "$work")"
[ -z "$(find "$prefix" -newer "$installed" -print -quit)" ] || fail "the prefix was written"
grep -q '^lunira: ' "$out/program.log" && fail "an error during the game: $(grep '^lunira: ' "$out/program.log")"

# The same installation owned by its user, as `--prefix ~/.local` leaves it, started as its desktop
# entry starts it (from the home folder): still an installation, its settings in the user's folders
# and nothing written beside the program.
chmod -R u+w "$prefix"
[ "$(id -u)" -eq 0 ] && chown -R nobody "$prefix"
rm -rf "$home/.config/lunira"
to_remove+=("$work")
work=$home
launch HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime" SDL_AUDIODRIVER=dummy SPEECHD_ADDRESS="unix_socket:$home/no-speechd.sock" \
  LUNIRA_REPORT_READY=1
for _ in $(seq 1 100); do grep -q '^ready: ' "$out/program.log" && break; sleep 0.1; done
grep -q '^ready: ' "$out/program.log" || fail "user-owned installation: the start-up did not end"
grep -q '^lunira: ' "$out/program.log" && fail "user-owned installation: $(grep '^lunira: ' "$out/program.log")"
[ -f "$home/.config/lunira/lunira.ini" ] || fail "user-owned installation: no settings file in the user's folder"
[ -e "$prefix/bin/lunira.ini" ] && fail "user-owned installation: settings written beside the program"
wid=$(find_window '^lunira - ' 100)
[ -n "$wid" ] || fail "user-owned installation: no main window"
xdotool windowfocus --sync "$wid"
xdotool key alt+F4
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "user-owned installation: Alt+F4 did not end the program"
echo "install_e2e: passed; installed into $prefix, settings and memory image in $home, also when the user owns the installation"
