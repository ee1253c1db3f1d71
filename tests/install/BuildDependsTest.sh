#!/usr/bin/env bash
# The Debian package's Build-Depends are the build list of packaging/deps, less
# what build-essential brings, with debhelper; entries for the tests alone
# (marked <!nocheck>) are in the tests list.
#   BuildDependsTest.sh SOURCE_DIR
set -euo pipefail
source=$1

# The field's package names, one a line, each with its build profile if any.
build_depends=$(awk '
    /^Build-Depends:/ { inside = 1; sub(/^Build-Depends:/, ""); print; next }
    inside && /^[ \t]/ { print; next }
    { inside = 0 }' "$source/debian/control" | tr ',' '\n' |
    sed -e 's/([^)]*)//g' -e 's/\[[^]]*\]//g' -e 's/:[a-z0-9]*//' -e 's/[[:space:]]\+/ /g' \
        -e 's/^ //' -e 's/ $//' | sed '/^$/d')
essential='^(g\+\+|gcc|make|libc6-dev|dpkg-dev)$'
expected=$({ "$source/scripts/install-deps" --print build | grep -vE "$essential"; echo debhelper-compat; } | sort)
actual=$(grep -v '<!nocheck>' <<<"$build_depends" | sort)
failed=0
if [ "$expected" != "$actual" ]; then
    echo "FAIL: Build-Depends and the build list differ (< the list, > debian/control):"
    diff <(echo "$expected") <(echo "$actual") || true
    failed=1
fi
tests=$("$source/scripts/install-deps" --print tests | sort)
while read -r package; do
    [ -n "$package" ] || continue
    grep -qxF "$package" <<<"$tests" || { echo "FAIL: $package <!nocheck> is not in the tests list"; failed=1; }
done < <(grep '<!nocheck>' <<<"$build_depends" | sed 's/ *<!nocheck>//')
exit $failed
