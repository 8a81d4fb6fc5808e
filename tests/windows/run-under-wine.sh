#!/usr/bin/env bash
# Makes the tests' Wine prefix, or runs a Windows program under Wine in a private copy of it,
# with a display of its own, and leaves no process behind, whatever happens.
# Usage: run-under-wine.sh <wine> <wineserver> <Xvfb> <prefix folder> [<program> [args...]]
# Without a program it only makes sure that the prefix exists.
set -u

wine=$1 wineserver=$2 xvfb=$3 template=$4
shift 4

export WINEDEBUG=-all
# No Mono or Gecko installer dialogs and no menu entries in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

mkdir -p "$(dirname "$template")"
# Beside the prefix, on the same file system, so that the copy can link its files.
work=$(mktemp -d "$(dirname "$template")/run-XXXXXX")
xvfb_pid=
# The server of a Wine session leaves its folder behind, named after the prefix's device and
# inode, holding a lock file. Debian's Wine keeps these folders in a folder of /tmp named in the
# prefix's file "wineserver", Wine's own in /tmp/.wine-<uid>.
remove_server_folder() {
    local name parent
    name=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")") || return
    for parent in "/tmp/.wine-$(id -u)" "/tmp/$(cat "$WINEPREFIX/wineserver" 2>/dev/null)"; do
        rm -f "$parent/$name/lock"
        rmdir "$parent/$name" 2>/dev/null
    done
}
cleanup() {
    if [[ -n "${WINEPREFIX:-}" ]]; then
        timeout 30 "$wineserver" -k >/dev/null 2>&1
        remove_server_folder
    fi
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
    export WINEPREFIX=$template
    # The first run makes the prefix, which can take a minute; a prefix left half made by an
    # interrupted run is made again.
    if [[ ! -f "$template/.ready" ]]; then
        rm -rf "$template"
        mkdir -p "$template"
        echo "Creating the Wine prefix $template"
        if ! timeout 240 "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
            echo "wineboot failed or timed out:" >&2
            cat "$work/wineboot.log" >&2
            exit 1
        fi
        timeout 120 "$wineserver" -w
        touch "$template/.ready"
    fi
    # Without Debian's fonts-wine, Wine has no Tahoma (behind the dialog font "MS Shell Dlg 2"),
    # and it never has Times New Roman (the credits' font). For a family it does not have, Qt
    # takes the first family it finds, here a math font with lines four times as tall, and
    # the dialog's widgets grow with it. Windows has both; the Liberation fonts, which the
    # project installs anyway, stand in for them.
    for font in "Tahoma=Liberation Sans" "Times New Roman=Liberation Serif"; do
        timeout 60 "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' \
            /v "${font%%=*}" /d "${font#*=}" /f >/dev/null 2>&1 \
            || { echo "could not set the font ${font%%=*} in the Wine prefix" >&2; exit 1; }
    done
    timeout 120 "$wineserver" -w
    exit 0
fi

if [[ ! -f "$template/.ready" ]]; then
    echo "No Wine prefix at $template" >&2
    exit 1
fi
# The prefix's files are linked, not copied (it is some 700 MB), but the registry, which Wine
# rewrites, is copied: linked, a change would reach the prefix and every other copy.
cp -al "$template" "$work/prefix" || exit 1
for name in system.reg user.reg userdef.reg; do
    rm "$work/prefix/$name" && cp "$template/$name" "$work/prefix/$name" || exit 1
done
export WINEPREFIX=$work/prefix

timeout 120 "$wine" "$@"
status=$?
[[ $status -eq 124 ]] && echo "$1 timed out" >&2
exit $status
