#!/usr/bin/env bash
# The two sound outputs side by side: for each server (PulseAudio, PipeWire with its PulseAudio
# server), one private server run in which tone_bench and speech_bench play through the output on
# PulseAudio's API and then through SDL. Prints each report under its heading (docs/benchmarks.md).
#
#   tests/bench/compare_outputs.sh BUILD_DIR [SERVER...]
#
# LUNIRA_BENCH_AS=nobody runs everything as that ordinary user (from root); any load is the caller's
# (stress-ng beside it).
set -euo pipefail
build=$(cd "$1" && pwd)
shift
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
servers=("$@")
[ ${#servers[@]} -gt 0 ] || servers=(pulseaudio pipewire)
as=()
if [ -n "${LUNIRA_BENCH_AS:-}" ]; then
  as=(setpriv --reuid="$LUNIRA_BENCH_AS" --regid=nogroup --clear-groups env HOME=/tmp)
fi
for server in "${servers[@]}"; do
  "${as[@]}" "$source_dir/scripts/with-audio" --server "$server" bash -c '
    for output in pulse sdl; do
      echo "### $1, output: $output"
      echo
      LUNIRA_SOUND_OUTPUT=$output "$2/tests/bench/tone_bench" "$3/data/sounds.dat"
      echo
      LUNIRA_SOUND_OUTPUT=$output "$2/tests/bench/speech_bench"
      echo
    done' _ "$server" "$build" "$source_dir"
done
