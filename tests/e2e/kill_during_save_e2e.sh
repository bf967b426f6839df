#!/usr/bin/env bash
# The real program killed (SIGKILL) at random moments while it writes its files, ROUNDS times (200
# unless given). Odd rounds start without a settings file, so that start-up writes one, and are
# killed during start-up; even rounds ask the program to end (SIGTERM, which saves ram.dat as the
# close box does) and kill it during the save. After every round each file on disk is the old one or
# the new one, whole; after the next start no temporary file is left.
#
#   kill_during_save_e2e.sh PROGRAM DATA_DIR OUTPUT_DIR [ROUNDS]
set -euo pipefail

program=$1
data=$2
out=$3
rounds=${4:-200}
mkdir -p "$out"

source "$(dirname "$0")/desktop.sh"
seed_random   # the memory image and the moments of the kills
make_work_folder "$program" "$data"

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy SPEECHD_ADDRESS=inet_socket:127.0.0.1:9 LANGUAGE=en LUNIRA_SCREEN_READER=0
seeded_bytes 65536 >"$out/ram.original"
cp "$out/ram.original" "$work/ram.dat"

# A random pause of 0 to `max_ms` milliseconds.
pause_up_to() { sleep "$(awk -v m="$1" -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", rand() * m / 1000 }')"; }

check_files() {
  local round=$1
  cmp -s "$work/ram.dat" "$out/ram.original" || fail "round $round: ram.dat is not the old one, whole"
  if [ -e "$work/lunira.ini" ]; then
    # The only settings file start-up writes: the desktop's language (English here), then the voice
    # allowed; cut short between the two, the language alone.
    case "$(tr -d '\r' <"$work/lunira.ini")" in
      $'[environment]\nlanguage=2000' | $'[environment]\nlanguage=2000\n[voice]\nvoiceallowed=1') ;;
      *) fail "round $round: the settings file is not whole: $(od -c "$work/lunira.ini" | head -3)" ;;
    esac
  fi
}

# start_program [NAME=VALUE...]: starts the program in the background with those variables set.
start_program() {
  (cd "$work" && exec env "$@" ./lunira) >"$out/program.log" 2>&1 &
  app=$!
}

kills=0
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then
    rm -f "$work/lunira.ini"
    start_program
    pause_up_to 800
  else
    start_program
    sleep 0.8
    kill -TERM "$app" 2>/dev/null || true
    pause_up_to 60
  fi
  kill -KILL "$app" 2>/dev/null && kills=$((kills + 1))
  wait "$app" 2>/dev/null || true
  check_files "$round"
done

# The next start removes what the kills left half-written, and runs: neither a lock file nor a
# half-written file left by a kill may keep it from starting.
start_program LUNIRA_REPORT_READY=1
for _ in $(seq 1 100); do
  grep -q '^ready: ' "$out/program.log" && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^ready: ' "$out/program.log"; then
  kill -0 "$app" 2>/dev/null || fail "the start after the kills ended ($(how_it_ended)): $(tail -3 "$out/program.log")"
  fail "the start after the kills did not end its start-up"
fi
left=$(find "$work" -name '*.tmp-*' | wc -l)
kill -TERM "$app"
wait "$app" || true
[ "$left" = 0 ] || fail "$left temporary file(s) left after the next start"
check_files "after the last start"
echo "kill_during_save_e2e: passed: $rounds rounds, $kills killed while running; every file old or new, whole"
