#!/usr/bin/env bash
# Renders the manual page with man's warnings on and checks it with mandoc's
# lint: nothing may reach standard error or the lint's report, and the text
# must hold its NAME line, sections, commands, options (with ASCII hyphens),
# limit, environment variables and files.
#   ManPageTest.sh PAGE
set -euo pipefail

page=$1
scratch=$(mktemp -d /tmp/korvex-man-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings=w -l "$page" \
    >"$scratch/out" 2>"$scratch/err"
if [ -s "$scratch/err" ]; then
    echo "FAIL: man wrote to standard error:"
    cat "$scratch/err"
    exit 1
fi

failures=0
lint=$(mandoc -T lint "$page" 2>&1) || true
if [ -n "$lint" ]; then
    echo "FAIL: mandoc -T lint:"
    echo "$lint"
    failures=$((failures + 1))
fi
# The page's whatis line, as mandb indexes it.
lexgrog "$page" | grep -qF '"KorvexControlCmd - ' || {
    echo "FAIL: no NAME line 'KorvexControlCmd - ...'"
    failures=$((failures + 1))
}
for text in "EXIT STATUS" EXAMPLES "SEE ALSO" getTargetSpecifiers getAppPath launchApp \
    isAppRunning --specifier --focus --cmdLine "63 bytes" XDG_DATA_HOME XDG_DATA_DIRS HOME PATH \
    DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR XDG_ACTIVATION_TOKEN \
    DESKTOP_STARTUP_ID "applications folder" .desktop "desktop-file ID" /proc/ /sys/fs/cgroup/ \
    SWAYSOCK libKorvexControl.so.3 KorvexControl/KorvexFocus KorvexControl/KorvexWaylandFocus; do
    grep -qwF -- "$text" "$scratch/out" || {
        echo "FAIL: the rendered page lacks '$text'"
        failures=$((failures + 1))
    }
done
[ "$failures" -eq 0 ]
