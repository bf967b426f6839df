#!/usr/bin/env bash
# The real program started under Xvfb over damaged data files: each shipped file the start-up reads
# (sounds.dat, czech.ebt, czech.eky, ram.dat) cut at a spread of lengths, and with bytes flipped. For
# every variant the program must start, name the damaged file in every box it shows (the text is also
# on standard error), show at least one box when the damage is one no reader can miss (an empty file,
# a sound bank cut short), answer a key afterwards (Ctrl+E opens the environment window) and end with status 0.
#
#   damaged_files_e2e.sh PROGRAM CLOSE_WINDOW DATA_DIR OUTPUT_DIR
set -euo pipefail

program=$1
close_window=$2
data=$3
out=$4
mkdir -p "$out"

source "$(dirname "$0")/desktop.sh"
seed_random   # the memory image's bytes
make_work_folder "$program" "$data"
originals=$(mktemp -d /tmp/lunira-originals.XXXXXX)
to_remove+=("$originals")
cp "$data"/sounds.dat "$data"/czech.ebt "$data"/czech.eky "$originals"/
seeded_bytes 65536 >"$originals/ram.dat"
export SDL_AUDIODRIVER=dummy SPEECHD_ADDRESS=inet_socket:127.0.0.1:9
start_display

variants=0
boxes_seen=0
# run_variant FILE DESCRIPTION MUST_COMPLAIN: the work folder holds the damaged FILE already.
run_variant() {
  local file=$1 what=$2 must=$3 boxes=0 status=0
  rm -f "$work/lunira.ini"
  launch LUNIRA_REPORT_READY=1
  # Every box of the start-up is answered until the program says its start-up is over.
  for _ in $(seq 1 60); do
    grep -q '^ready: ' "$out/program.log" && break
    if [ -n "$(xdotool search --onlyvisible --name '^lunira$' 2>/dev/null)" ]; then
      boxes=$((boxes + 1))
      sleep 0.2
      xdotool key Return
    fi
    kill -0 "$app" 2>/dev/null || fail "$what: the program ended at start-up"
    sleep 0.2
  done
  grep -q '^ready: ' "$out/program.log" || fail "$what: the start-up did not end"
  wid=$(find_window '^lunira - ' 20)
  [ -n "$wid" ] || fail "$what: no main window"
  # Every box named the damaged file.
  if grep '^lunira: ' "$out/program.log" | grep -v "$file" | grep -q .; then
    fail "$what: a box did not name $file: $(grep '^lunira: ' "$out/program.log" | grep -v "$file" | head -1)"
  fi
  [ "$must" = yes ] && [ "$boxes" = 0 ] && fail "$what: nothing was said about the damage"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key ctrl+e
  [ -n "$(find_window '^Nastavení prostředí$' 30)" ] || fail "$what: Ctrl+E did not open the environment window"
  xdotool key Escape
  for _ in $(seq 1 30); do [ -z "$(xdotool search --onlyvisible --name '^Nastavení prostředí$' 2>/dev/null)" ] && break; sleep 0.1; done
  "$close_window" "$wid"
  for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$what: the close box did not end the program"
  wait "$app" || status=$?
  [ "$status" = 0 ] || fail "$what: exit status $status"
  variants=$((variants + 1))
  boxes_seen=$((boxes_seen + boxes))
}

restore() { cp "$originals"/* "$work"/; }
# Flips every bit of three bytes from `place` on (fewer at the end of the file).
flip_bytes() {
  local path=$1 place=$2 size byte
  size=$(stat -c %s "$path")
  for ((i = place; i < place + 3 && i < size; i++)); do
    byte=$(od -An -tu1 -j "$i" -N1 "$path" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 0xA5)))" | dd of="$path" bs=1 seek="$i" conv=notrunc status=none
  done
}

for file in sounds.dat czech.ebt czech.eky ram.dat; do
  size=$(stat -c %s "$originals/$file")
  # Cut at a spread of lengths: the very start, inside the first lines or header, and further on.
  for length in 0 1 2 5 9 16 33 64 100 $((size / 7)) $((size / 3)) $((size / 2)) $((size * 4 / 5)) $((size - 2)) $((size - 1)); do
    [ "$length" -ge "$size" ] && continue
    restore
    head -c "$length" "$originals/$file" >"$work/$file"
    must=no
    [ "$length" = 0 ] && must=yes
    [ "$file" = sounds.dat ] && must=yes
    [ "$file" = ram.dat ] && [ "$length" != 0 ] && must=no
    run_variant "$file" "$file cut to $length bytes" "$must"
  done
  # Bytes flipped: one at a time at a spread of places, and a burst near the start.
  for place in 0 1 3 7 12 20 31 $((size / 5)) $((size / 2)) $((size - 1)); do
    restore
    flip_bytes "$work/$file" "$place"
    run_variant "$file" "$file with bytes flipped at $place" no
  done
done
restore
echo "damaged_files_e2e: passed: $variants variants started, $boxes_seen boxes, each naming its file"
