# shellcheck shell=bash
# Sourced by the install tests: a scratch folder removed on exit, and checks
# that count what failed, so that one run reports every difference.  The test
# ends with [ "$failures" -eq 0 ].
#   . Checks.sh NAME    the scratch folder is /tmp/korvex-NAME-XXXXXX
scratch=$(mktemp -d "/tmp/korvex-$1-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Fails with the difference when the two texts are not the same.
same() {
    local what=$1 expected=$2 actual=$3
    [ "$expected" = "$actual" ] ||
        fail "$what: $(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual"))"
}
