#!/usr/bin/env bash
# Runs a command on a system that seems to lack some shared libraries: in a mount namespace of its
# own, every file the dynamic loader knows for each named library (NAME.so.*) reads as empty, so that
# loading it fails as on a system where it is not installed. Exits with 77 when no mount namespace can
# be made.
#
#   without_libraries.sh NAME... -- COMMAND [ARG...]      (NAME: libbrlapi, libspeechd...)
set -euo pipefail

if [ "${LUNIRA_LIBRARIES_HIDDEN:-}" != 1 ]; then
  # Root makes a mount namespace directly; an ordinary user within a user namespace of their own.
  if [ "$(id -u)" = 0 ]; then namespace=(unshare --mount --propagation private); else namespace=(unshare --map-root-user --mount); fi
  "${namespace[@]}" true 2>/dev/null || { echo "without_libraries: no mount namespace here" >&2; exit 77; }
  LUNIRA_LIBRARIES_HIDDEN=1 exec "${namespace[@]}" "$0" "$@"
fi
unset LUNIRA_LIBRARIES_HIDDEN

while [ $# -gt 0 ] && [ "$1" != -- ]; do
  files=$(/sbin/ldconfig -p | awk -v name="$1.so" 'index($1, name) == 1 { print $NF }' | xargs -r readlink -f | sort -u)
  [ -n "$files" ] || echo "without_libraries: $1 is not installed anyway" >&2
  for file in $files; do mount --bind /dev/null "$file"; done
  shift
done
shift
exec "$@"
