#!/usr/bin/env bash
# Runs a command on a private session bus (dbus-run-session) whose services keep their sockets in a
# runtime folder of its own: the accessibility bus's launcher would otherwise put its socket in
# ~/.cache/at-spi/, where the launcher of another test run side by side replaces it.
#
#   private_session.sh COMMAND [ARG]...
set -euo pipefail
runtime=$(mktemp -d /tmp/lunira-session.XXXXXX)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
dbus-run-session -- "$@"
