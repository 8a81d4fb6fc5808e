#!/usr/bin/env bash
# The executable with no X display to connect to: one line on standard error and exit code 1, in
# every mode, where Qt would otherwise abort: no server, a screen the server lacks, or a Wayland
# session where Qt finds no Wayland plugin or no Wayland display and falls back on X11. Where Qt
# opens no X display (offscreen, Wayland) the check stays out of the way, and a -display argument
# is the display checked.
# Each run has a bare environment and a time bound.
# Usage: tst_nodisplay.sh <executable>
set -uo pipefail
executable=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
line="qvBrantol: no X display to connect to; set DISPLAY to a running X server"
bad_handle='qvBrantol: no host window with the handle "0"'

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
ulimit -c 0

# A display number where no server listens.
dead=999
while [[ -e /tmp/.X11-unix/X$dead || -e /tmp/.X$dead-lock ]]; do dead=$((dead + 1)); done

failures=0
fail() {
    echo "FAIL $name: $1"
    echo "  exit code $code; standard error:"
    sed 's/^/    /' "$work/err"
    failures=$((failures + 1))
}

# run NAME [VARIABLE=VALUE ...] -- [ARGUMENT ...]
run() {
    name=$1
    shift
    local variables=()
    while [[ $1 != -- ]]; do
        variables+=("$1")
        shift
    done
    shift
    # Through a shell of its own, which keeps its note of an abort out of the output.
    code=$(bash -c 'timeout -k 5 20 "$@" >"$0/out" 2>"$0/err" </dev/null; echo $?' "$work" \
        env -i PATH="$PATH" HOME="$HOME" "${variables[@]}" "$executable" "$@" 2>/dev/null)
}

expect_no_display() {
    run "$@"
    if [[ $code -ne 1 ]]; then
        fail "expected exit code 1"
    elif [[ "$(cat "$work/err")" != "$line" ]]; then
        fail "expected exactly the line \"$line\""
    else
        echo "PASS $name"
    fi
}

# "/p 0" ends by itself with code 2 once Qt has started, before any window.
expect_bad_handle() {
    run "$@"
    if [[ $code -ne 2 ]]; then
        fail "expected exit code 2"
    elif grep -qF "$line" "$work/err"; then
        fail "the no-display line was printed"
    elif ! grep -qxF "$bad_handle" "$work/err"; then
        fail "expected the line \"$bad_handle\""
    else
        echo "PASS $name"
    fi
}

expect_no_display "saver without DISPLAY" -- /s
expect_no_display "preview without DISPLAY" -- /p 1
expect_no_display "dialog without DISPLAY" --
expect_no_display "dialog /c without DISPLAY" -- /c
expect_no_display "DISPLAY where nothing listens" DISPLAY=":$dead" -- /s
expect_no_display "QT_QPA_PLATFORM naming xcb" QT_QPA_PLATFORM=xcb DISPLAY=":$dead" -- /s
expect_no_display "-platform xcb over QT_QPA_PLATFORM" QT_QPA_PLATFORM=offscreen -- -platform xcb /s
expect_bad_handle "QT_QPA_PLATFORM=offscreen" QT_QPA_PLATFORM=offscreen -- /p 0
expect_bad_handle "--platform offscreen" -- --platform offscreen /p 0

expect_no_display "Wayland session without a Wayland display" \
    XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$work/runtime" -- /s

# A Wayland plugin that Qt would find: an empty file is enough for the check, which only looks.
mkdir -p "$work/runtime" "$work/plugins"
: >"$work/plugins/libqwayland-generic.so"
expect_no_display "Wayland plugin without a Wayland display" XDG_SESSION_TYPE=wayland \
    QT_QPA_PLATFORM_PLUGIN_PATH="$work/plugins" XDG_RUNTIME_DIR="$work/runtime" -- /s

source "$top/bench/xvfb.sh"
if start_xvfb 640x480x24; then
    expect_bad_handle "-display naming a server" DISPLAY=":$dead" -- -display "$DISPLAY" /p 0
    expect_bad_handle "Wayland session with an X display" XDG_SESSION_TYPE=wayland \
        DISPLAY="$DISPLAY" -- /p 0
    expect_no_display "DISPLAY naming a screen the server lacks" DISPLAY="$DISPLAY.5" -- /s
    expect_no_display "-display naming a screen the server lacks" -- -display "$DISPLAY.5" /s

    # The X server's socket stands in for a Wayland display that answers.
    socket=/tmp/.X11-unix/X${DISPLAY#:}
    if compgen -G "/usr/lib/*/qt5/plugins/platforms/libqwayland*.so" >/dev/null; then
        echo "SKIP Wayland display without a Wayland plugin: Qt's Wayland plugin is installed"
    else
        expect_no_display "Wayland display without a Wayland plugin" \
            XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$socket" -- /s
    fi
    # With a plugin and a display Qt tries Wayland, and what happens then is Qt's.
    run "Wayland plugin and display" XDG_SESSION_TYPE=wayland \
        QT_QPA_PLATFORM_PLUGIN_PATH="$work/plugins" WAYLAND_DISPLAY="$socket" -- /s
    if grep -qF "$line" "$work/err"; then fail "the no-display line was printed"; else echo "PASS $name"; fi
else
    name="X server"
    code=-
    : >"$work/err"
    fail "no X server to start"
fi

[[ $failures -eq 0 ]] || { echo "$failures failed"; exit 1; }
