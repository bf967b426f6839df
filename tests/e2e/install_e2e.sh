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
            share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml share/man/man1/lunira.1 \
            share/doc/lunira/guide.html; do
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
# to SDL's dummy device, which keeps time without a sound server (this user reaches none).
program_path="$prefix/bin/lunira"
launch HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime" PULSE_RUNTIME_PATH="$home/runtime/pulse" SDL_AUDIODRIVER=dummy SPEECHD_ADDRESS="unix_socket:$home/no-speechd.sock" \
  LUNIRA_REPORT_READY=1

wid=$(find_window '^lunira - ' 100)
[ -n "$wid" ] || fail "no main window"
wait_for_ready
[ -z "$(xdotool search --onlyvisible --name '^lunira$' 2>/dev/null)" ] || fail "an error box at start"
grep -q '^lunira: ' "$out/program.log" && fail "a start-up error: $(grep '^lunira: ' "$out/program.log")"
[ -f "$home/.config/lunira/lunira.ini" ] || fail "no settings file in the user's configuration folder"

xdotool windowfocus --sync "$wid"
start_game_to_shot_count
xdotool type --delay 150 10
xdotool key Return
answer_shots_until_report 10
wait_for_text 'chceš hrať ďalej?'   # after the report, the record and the beeps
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
# entry starts it (its Exec line found on the PATH, from the home folder): still an installation, its
# settings in the user's folders and nothing written beside the program, and a game plays.
chmod -R u+w "$prefix"
[ "$(id -u)" -eq 0 ] && chown -R nobody "$prefix"
rm -rf "$home/.config/lunira"
to_remove+=("$work")
work=$home
entry_exec=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$id.desktop")
[ -n "$entry_exec" ] && [ "${entry_exec#* }" = "$entry_exec" ] || fail "the desktop entry's Exec is not one command: '$entry_exec'"
program_path=$(PATH="$prefix/bin:$PATH" command -v "$entry_exec") || fail "the desktop entry's Exec '$entry_exec' is not on the PATH"
launch HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime" PULSE_RUNTIME_PATH="$home/runtime/pulse" SDL_AUDIODRIVER=dummy SPEECHD_ADDRESS="unix_socket:$home/no-speechd.sock" \
  LUNIRA_REPORT_READY=1 LUNIRA_REPORT_SPEECH=1
wait_for_ready
grep -q '^lunira: ' "$out/program.log" && fail "user-owned installation: $(grep '^lunira: ' "$out/program.log")"
[ -f "$home/.config/lunira/lunira.ini" ] || fail "user-owned installation: no settings file in the user's folder"
[ -e "$prefix/bin/lunira.ini" ] && fail "user-owned installation: settings written beside the program"
main_window
said_game_to_shot_count
wait_for_dialog_keys
said_ten_shots_to_the_next_game
xdotool key space   # no more games
wait_for_text 'hotovo'
xdotool key alt+F4
for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "user-owned installation: Alt+F4 did not end the program"
[ "$(stat -c %s "$home/.local/share/lunira/ram.dat" 2>/dev/null)" = 65536 ] ||
  fail "user-owned installation: no memory image in the user's data folder"
[ -z "$(find "$prefix" -name '*.ini' -print -quit)" ] || fail "user-owned installation: settings written in the prefix"
program_path=$prefix/bin/lunira

# A settings file that cannot be created (its folder cannot be made: a file stands where it would be):
# both boxes are said, the rest of the start-up still runs, so the game's tones sound and the memory
# image the start read is written back byte for byte. Run by root too, for whom no permission counts.
run_as=()
blocked_home=$(mktemp -d /tmp/lunira-blocked.XXXXXX)
to_remove+=("$blocked_home")
touch "$blocked_home/a-file"
mkdir -p "$blocked_home/.local/share/lunira"
seed_random
seeded_bytes 65536 >"$out/ram.original"
cp "$out/ram.original" "$blocked_home/.local/share/lunira/ram.dat"
work=$blocked_home
launch HOME="$blocked_home" XDG_CONFIG_HOME="$blocked_home/a-file/config" XDG_DATA_HOME="$blocked_home/.local/share" \
  SPEECHD_ADDRESS="unix_socket:$blocked_home/no-speechd.sock" LUNIRA_REPORT_SPEECH=1
answer_box "$blocked_home/a-file/config/lunira" said
answer_box "Unable to write to $blocked_home/a-file/config/lunira/lunira.ini" said
main_window
# The voice off for this session (the sounds window's first control), so that what is heard is the
# game's sounds alone; the setting cannot be written either, and says so.
since=$(said_count)
xdotool key ctrl+d
wait_for_said "$since" 'Nastavení zvuků'
xdotool key space Return
answer_box "Unable to write to"
main_window
parec --raw --format=s16le --channels=1 --rate=48000 --latency-msec=10 >"$out/blocked-settings.raw" &
rec=$!
xdotool key ctrl+s
wait_for_text 'chceš pravidlá?'
xdotool key x       # the rules: their tune, then their first line
wait_for_text 'táto hra precvičí'
kill "$rec" 2>/dev/null || true
wait "$rec" 2>/dev/null || true
rms=$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/blocked-settings.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }' || fail "settings that cannot be created: no tones heard (RMS $rms)"
xdotool key space   # the rules cut short
xdotool key alt+F4
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "settings that cannot be created: Alt+F4 did not end the program"
ended=$(how_it_ended)
[ "$ended" = "ended with exit status 0" ] || fail "settings that cannot be created: the program $ended"
echo "install_e2e: settings that cannot be created: tones at RMS $rms"
cmp -s "$out/ram.original" "$blocked_home/.local/share/lunira/ram.dat" ||
  fail "settings that cannot be created: the memory image was not written back as it was read"

echo "install_e2e: passed; installed into $prefix, settings and memory image in $home, also when the user owns the installation and when its settings cannot be created"
