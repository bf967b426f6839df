#!/usr/bin/env bash
# debian/control and scripts/install-deps name the same packages:
# - Build-Depends: the `build` group (less what every Debian build has, g++, and ccache, which only
#   speeds a developer's builds) and, for the tests run at build time, `libgtest-dev` and
#   `espeak-ng-data`;
# - Depends and Recommends together: the `run` group.
#
#   check_package_lists.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
control="$source_dir/debian/control"
deps="$source_dir/scripts/install-deps"

# The names of a control field, one a line: versions, architectures, build profiles and
# substitutions taken away; debhelper-compat is debhelper's.
field() {
  awk -v name="$1" '
    $0 ~ "^" name ":" { on = 1; sub("^" name ":", ""); print; next }
    on && /^[ \t]/ { print; next }
    { on = 0 }' "$control" |
    tr ',' '\n' | sed 's/([^)]*)//g; s/\[[^]]*\]//g; s/<[^>]*>//g; s/\$[{][^}]*[}]//g; s/|.*//' |
    tr -d ' \t' | sed '/^$/d; s/^debhelper-compat$/debhelper/' | sort -u
}
group() { "$deps" --list "$1" | sort -u; }

failed=0
differ() {
  local what=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    echo "package lists: $what differ (< install-deps, > debian/control):" >&2
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | grep '^[<>]' >&2 || true
    failed=1
  fi
}
expected_build=$( (group build | grep -vx 'g++\|ccache'; echo debhelper; echo libgtest-dev; echo espeak-ng-data) | sort -u)
differ "the build dependencies" "$expected_build" "$(field Build-Depends)"
differ "the run dependencies" "$(group run)" "$( (field Depends; field Recommends) | sort -u)"
[ "$failed" = 0 ] && echo "package lists: debian/control agrees with scripts/install-deps"
exit "$failed"
