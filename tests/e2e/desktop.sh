# Sourced by the end-to-end scripts: a private X display and the window helpers they share.
# The script that sources it sets `out` (where a failure's screenshot and the program's output go).
# When the script ends, however it ends, what it started (`app`, `rec`, `watch`, `wm`, `service`, the X server) is
# stopped and its folders (`work` and those in `to_remove`) are removed.

to_remove=()
cleanup() {
  kill -KILL "${app:-}" 2>/dev/null || true
  kill "${rec:-}" "${watch:-}" "${wm:-}" "${service:-}" "${xvfb:-}" 2>/dev/null || true
  # A test may have made a folder read-only (an installation).
  chmod -R u+w "${to_remove[@]}" 2>/dev/null || true
  rm -rf "${work:-}" "${to_remove[@]}"
}
trap cleanup EXIT
# `fail` in a command substitution or a pipeline ends the whole script through this.
trap 'exit 1' TERM

# What a failure records: the program's last output (its speech report and ending lines among it), the
# last 200 events a script sent (`events_log`, when it keeps one), the sound server's streams (inside
# scripts/with-audio), and when the program crashed, the
# backtrace of every thread from its core (core dumps are on for the programs `launch` starts) into
# "$out/backtrace.txt".
on_failure() {
  [ -f "$out/program.log" ] && tail -20 "$out/program.log" | sed 's/^/  program: /' >&2
  if [ -n "${events_log:-}" ] && [ -f "$events_log" ]; then
    tail -200 "$events_log" >"$out/last-events.txt"
    echo "  the last 200 events sent: $out/last-events.txt" >&2
  fi
  # What the sound server holds of each stream (corked or not, its buffer and latency), where one runs:
  # a program that went silent shows whether the server stopped reading it.
  if [ -n "${LUNIRA_AUDIO_SERVER_KIND:-}" ] && timeout 5 pactl list sink-inputs >"$out/sink-inputs.txt" 2>&1; then
    echo "  the sound server's streams: $out/sink-inputs.txt" >&2
  fi
  local core
  core=$(ls -t "${work:-/nonexistent}"/core* 2>/dev/null | head -1 || true)
  if [ -n "$core" ]; then
    gdb -batch -nx -ex 'thread apply all bt' "${program_path:-$work/lunira}" "$core" >"$out/backtrace.txt" 2>&1 || true
    echo "  the program left a core; its backtrace: $out/backtrace.txt" >&2
    grep -m 12 '^#' "$out/backtrace.txt" | sed 's/^/  /' >&2 || true
  fi
  return 0
}

# A randomised script takes its seed from LUNIRA_TEST_SEED, or makes one; either way it is printed at
# the start and in every failure message, so that the same choices can be made again.
seed_random() {
  seed=${LUNIRA_TEST_SEED:-$(( (RANDOM << 15) | RANDOM ))}
  RANDOM=$seed
  failure_context="seed $seed: replay with LUNIRA_TEST_SEED=$seed"
  echo "$(basename "$0" .sh): seed $seed (LUNIRA_TEST_SEED=$seed replays it)"
}

# `count` bytes made from the seed (after seed_random): a random file the same seed makes again.
seeded_bytes() {
  python3 -c 'import random, sys; random.seed(int(sys.argv[1])); sys.stdout.buffer.write(random.randbytes(int(sys.argv[2])))' \
    "$seed" "$1"
}

# How the program (`app`) ended, once it has: its exit status or the signal that ended it. Only in the
# script's own shell (it reaps the process).
how_it_ended() {
  local status=0
  wait "$app" 2>/dev/null || status=$?
  if [ "$status" -gt 128 ]; then
    echo "ended by signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null || echo '?'))"
  else
    echo "ended with exit status $status"
  fi
}

# A private folder with the data files and a copy of the program: the settings file lives beside the
# executable, so a private copy keeps it private. Sets `work`.
make_work_folder() {
  local program=$1 data=$2
  work=$(mktemp -d /tmp/lunira-e2e.XXXXXX)
  cp "$data"/sounds.dat "$data"/czech.ebt "$data"/*.eky "$work"/
  cp "$program" "$work/lunira"
}

# Starts Xvfb on a display number it picks itself (-displayfd: no collision with another server) and
# exports DISPLAY once the server answers.
start_display() {
  local fd_file
  fd_file=$(mktemp /tmp/lunira-display.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >"${out:-/tmp}/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  local number
  number=$(head -1 "$fd_file")
  rm -f "$fd_file"
  [ -n "$number" ] || { echo "e2e: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "e2e: Xvfb on $DISPLAY does not answer" >&2
  exit 1
}

# Starts openbox on the display and waits until it manages it; sets `wm`. Tried again when Xvfb
# refuses it, as the program's start is (see launch).
start_openbox() {
  manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  for _ in 1 2 3; do
    openbox --sm-disable >"$out/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 1 50); do
      manager_up && break
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
    manager_up && break
  done
  manager_up || fail "openbox did not start: $(cat "$out/openbox.log")"
}

# Under a window manager: the name of the window that has the keys, and a wait until it is named as
# `pattern` says.
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
wait_for_active() {
  local pattern=$1
  for _ in $(seq 1 100); do
    active_name | grep -q "$pattern" && return 0
    sleep 0.1
  done
  fail "the keys are with '$(active_name)', not with a window named '$pattern'"
}

# Starts the program in the work folder with the environment given (VAR=value ...), its output in
# "$out/program.log", and sets `app`. The program is the work folder's copy unless `program_path`
# names another; `run_as` may hold a command that runs it as another user. Now and then Xvfb refuses
# a client that connects right after many others have come and gone; such a start (the program never
# ran) is tried again.
run_as=()
launch() {
  for _ in 1 2 3; do
    (cd "$work" && ulimit -c unlimited 2>/dev/null; exec "${run_as[@]}" env LANGUAGE=cs LUNIRA_SCREEN_READER=0 "$@" "${program_path:-./lunira}") >"$out/program.log" 2>&1 &
    app=$!
    sleep 0.3
    if ! kill -0 "$app" 2>/dev/null && grep -q 'could not connect to display' "$out/program.log"; then
      wait "$app" || true
      continue
    fi
    return 0
  done
}

fail() {
  echo "$(basename "$0" .sh): FAILED: $*${failure_context:+ ($failure_context)}" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  on_failure
  [ "$BASHPID" = "$$" ] || kill -TERM "$$"
  exit 1
}

# The id of the first visible window whose name matches, waiting up to `tenths` tenths of a second; empty if none.
find_window() {
  local name=$1 tenths=$2 found=""
  for _ in $(seq 1 "$tenths"); do
    found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1 || true)
    [ -n "$found" ] && break
    sleep 0.1
  done
  printf '%s' "$found"
}

# The screen as the main window (`wid`) shows it, selected with the mouse (keys would reach the
# program's key handlers and answer its questions).
screen_text() {
  local geometry
  if ! geometry=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null); then
    if kill -0 "$app" 2>/dev/null; then fail "the main window $wid is gone while the program runs"; fi
    fail "the program has ended"
  fi
  eval "$geometry"
  # A click first drops the last selection: a press inside a selection would start dragging it. It is
  # made where the selection ends, so that it and the press are no double click.
  xdotool mousemove $((X + WIDTH - 30)) $((Y + HEIGHT - 20)) click 1
  xdotool mousemove $((X + 6)) $((Y + 26)) mousedown 1 mousemove $((X + WIDTH - 30)) $((Y + HEIGHT - 20)) mouseup 1
  sleep 0.3
  xclip -o -selection primary 2>/dev/null || true
}
# Waits until the screen shows `pattern` after its `count`-th appearance so far (default: the first).
wait_for_text() {
  local pattern=$1 count=${2:-1}
  for _ in $(seq 1 120); do
    [ "$(screen_text | grep -c "$pattern")" -ge "$count" ] && return 0
    sleep 0.5
  done
  fail "the screen never showed '$pattern'"
}

# For a program launched with LUNIRA_REPORT_READY=1: waits until its start-up, boxes included, is over.
wait_for_ready() {
  for _ in $(seq 1 200); do
    grep -q '^ready: ' "$out/program.log" && return 0
    kill -0 "$app" 2>/dev/null || fail "the program ended during its start-up"
    sleep 0.05
  done
  fail "the start-up did not end"
}
# For a program launched with LUNIRA_REPORT_SPEECH=1: how many texts it has handed to its voice so far.
said_count() { grep -c '^speech: ' "$out/program.log" || true; }
# Waits (up to 20 s) until a text said after the `since`-th matches `pattern` (a fixed string).
wait_for_said() {
  local since=$1 pattern=$2
  for _ in $(seq 1 200); do
    grep '^speech: ' "$out/program.log" | tail -n +$((since + 1)) | grep -qF -- "$pattern" && return 0
    sleep 0.1
  done
  fail "nothing said with '$pattern' (said since: $(grep '^speech: ' "$out/program.log" | tail -n +$((since + 1)) | tr '\n' '|'))"
}
# Answers every shot with "k", a key a second, until the report of a game of `shots` shots is said
# (LUNIRA_REPORT_SPEECH=1); then Shift alone empties the pending key.
answer_shots_until_said_report() {
  local shots=$1 since
  since=$(said_count)
  for _ in $(seq 1 150); do
    xdotool key k
    sleep 1
    if grep '^speech: ' "$out/program.log" | tail -n +$((since + 1)) | grep -qF "koňiec hry! z $shots striel"; then
      xdotool key shift
      return 0
    fi
  done
  fail "no report after $shots shots"
}

# Starts the program afresh in the work folder: no settings file unless `settings` is given (printf's
# %b escapes, so '\n' ends a line), no memory image, with the environment given.
start_afresh() {
  local settings=$1
  shift
  rm -f "$work/lunira.ini" "$work/ram.dat"
  [ -n "$settings" ] && printf '%b\n' "$settings" >"$work/lunira.ini"
  launch "$@"
}
# Sets `wid` to the main window and gives it the keys.
main_window() {
  wid=$(find_window '^lunira - ' 100)
  [ -n "$wid" ] || fail "no main window"
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
}
# Waits for a box (a window named as the program) whose text, on standard error, holds `text`, and
# closes it with Enter. With `said`, the program's speech report must show the text said while the box
# is up (LUNIRA_REPORT_SPEECH).
answer_box() {
  local text=$1 check=${2:-} box
  box=$(find_window '^lunira$' 200)
  [ -n "$box" ] || fail "no box for '$text'"
  grep -q "^lunira: .*$text" "$out/program.log" || fail "standard error does not hold '$text'"
  [ "$check" = said ] && wait_for_said 0 "$text"
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key Return
  # That box, by its id: the next box of a start-up may open at once under the same name.
  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '^lunira$' 2>/dev/null | grep -qx "$box" || return 0
    sleep 0.1
  done
  fail "Enter did not close the box for '$text'"
}
# Closes the main window (`close_window` is the helper that clicks its close box) and checks that the
# program ends with status 0 and leaves its memory image whole.
end_by_close_box() {
  local what=$1 status=0
  "$close_window" "$wid"
  for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$what: the program did not end"
  wait "$app" || status=$?
  [ "$status" = 0 ] || fail "$what: exit status $status"
  [ "$(stat -c %s "$work/ram.dat" 2>/dev/null)" = 65536 ] || fail "$what: no memory image"
  echo "$(basename "$0" .sh): $what: passed"
}
# For a program launched with LUNIRA_REPORT_SPEECH=1: Ctrl+S starts a game and Space answers no to the
# rules, each step once it is said; returns as the codes question is said.
said_game_to_codes_question() {
  local since
  since=$(said_count)
  xdotool key ctrl+s
  wait_for_said "$since" 'chceš pravidlá?'
  since=$(said_count)
  xdotool key space
  wait_for_said "$since" 'chceš kódy?'
}

# The same, then Space answers no to the codes; returns as the number of shots is asked for (the input
# dialog opens after it).
said_game_to_shot_count() {
  local since
  said_game_to_codes_question
  since=$(said_count)
  xdotool key space   # no codes
  wait_for_said "$since" 'kolko chceš striel?'
}
# In the input dialog that has the keys: 10 shots, each answered until the report, which ends as the
# next game is offered.
said_ten_shots_to_the_next_game() {
  local since
  since=$(said_count)
  xdotool type --delay 150 10
  xdotool key Return
  answer_shots_until_said_report 10
  wait_for_said "$since" 'chceš hrať ďalej?'   # after the report, the record and the beeps
}

# Waits for the game's input dialog.
wait_for_dialog() {
  [ -n "$(find_window '^Vlož data$' 300)" ] || fail "the input dialog did not open"
}
# Waits until the window `id` has the keyboard focus (typed keys reach it).
wait_for_focus() {
  local id=$1
  for _ in $(seq 1 100); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && return 0
    sleep 0.05
  done
  fail "the window $id ($(xdotool getwindowname "$id" 2>/dev/null)) never got the keys"
}
# Waits until the game's input dialog is up and has the keys.
wait_for_dialog_keys() {
  local dialog
  dialog=$(find_window '^Vlož data$' 300)
  [ -n "$dialog" ] || fail "the input dialog did not open"
  wait_for_focus "$dialog"
}

# Starts a game with Ctrl+S, answers no to the rules and the codes, and waits until the input dialog
# that asks for the number of shots has the keys.
start_game_to_shot_count() {
  xdotool key ctrl+s
  wait_for_text 'chceš pravidlá?'
  xdotool key space   # no rules
  wait_for_text 'chceš kódy?'
  xdotool key space   # no codes
  wait_for_dialog_keys
}

# Answers every shot with "k" (the goalkeeper up: caught only from above), a key a second, until the
# report of a game of `shots` shots is on the screen; then Shift alone empties the pending key, or
# the last "k" would answer the next question.
answer_shots_until_report() {
  local shots=$1
  for _ in $(seq 1 150); do
    xdotool key k
    sleep 1
    if screen_text | grep -q "koňiec hry! z $shots striel si puk"; then
      xdotool key shift
      return 0
    fi
  done
  fail "no report after $shots shots"
}
