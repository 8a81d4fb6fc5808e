#!/usr/bin/env bash
# Runs a Windows program under Wine with a display and a Wine prefix of its own, and leaves
# no process behind, whatever happens.
# Usage: run-under-wine.sh <wine> <wineserver> <Xvfb> <prefix folder> <program.exe> [args...]
set -u

wine=$1 wineserver=$2 xvfb=$3 prefix=$4
shift 4

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs and no menu entries in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    timeout 30 "$wineserver" -k >/dev/null 2>&1
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number once it accepts clients.
"$xvfb" -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# The first start creates the prefix, which can take a minute; a prefix left half made by an
# interrupted run is made again.
if [[ ! -f "$prefix/.ready" ]]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    echo "Creating the Wine prefix $prefix"
    if ! timeout 240 "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
        echo "wineboot failed or timed out:" >&2
        cat "$work/wineboot.log" >&2
        exit 1
    fi
    timeout 120 "$wineserver" -w
    touch "$prefix/.ready"
fi

timeout 120 "$wine" "$@"
status=$?
[[ $status -eq 124 ]] && echo "$1 timed out" >&2
exit $status
