#!/usr/bin/env bash
# Makes the tests' Wine prefix, or runs a Windows program under Wine in a private copy of it,
# with a display of its own, and leaves no process behind, whatever happens.
# Usage: run-under-wine.sh <wine> <wineserver> <Xvfb> <prefix folder> [<program> [args...]]
# Without a program it only makes sure that the prefix exists.
set -u

export WINE=$1 WINESERVER=$2
xvfb=$3 template=$4
shift 4
session=$(dirname "$0")/winesession.sh

mkdir -p "$(dirname "$template")"
# Beside the prefix, on the same file system, so that the copy can link its files.
work=$(mktemp -d "$(dirname "$template")/run-XXXXXX")
prefix=
xvfb_pid=
cleanup() {
    [[ -n "$prefix" ]] && bash "$session" end "$prefix"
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

if [[ $# -eq 0 ]]; then
    prefix=$template
    bash "$session" make "$prefix"
    exit
fi

bash "$session" copy "$template" "$work/prefix" || exit 1
prefix=$work/prefix
timeout 120 bash "$session" run "$prefix" "$@"
status=$?
[[ $status -eq 124 ]] && echo "$1 timed out" >&2
exit $status
