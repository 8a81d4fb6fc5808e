#!/usr/bin/env bash
# The tests' Wine sessions, one place for how they are set up and ended.
# Usage: winesession.sh make <prefix>              makes the tests' prefix (needs DISPLAY)
#        winesession.sh copy <prefix> <copy>       a private copy of it for one run
#        winesession.sh run <prefix> <program> [args...]   runs a program under Wine
#        winesession.sh end <prefix>               ends every process of the prefix's session
# WINE and WINESERVER name the programs, wine and wineserver by default.
set -u

wine=${WINE:-wine} wineserver=${WINESERVER:-wineserver}
command=$1 prefix=$2
shift 2

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs and no menu entries in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

case "$command" in
make)
    # The first run makes the prefix, which can take a minute; a prefix left half made by an
    # interrupted run is made again.
    if [[ ! -f "$prefix/.ready" ]]; then
        rm -rf "$prefix"
        mkdir -p "$prefix"
        echo "Creating the Wine prefix $prefix"
        log=$(mktemp)
        if ! timeout 240 "$wine" wineboot --init >"$log" 2>&1; then
            echo "wineboot failed or timed out:" >&2
            cat "$log" >&2
            rm -f "$log"
            exit 1
        fi
        rm -f "$log"
        timeout 120 "$wineserver" -w
        touch "$prefix/.ready"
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
    ;;
copy)
    copy=$1
    [[ -f "$prefix/.ready" ]] || { echo "No Wine prefix at $prefix" >&2; exit 1; }
    # The prefix's files are linked, not copied (it is some 700 MB), but the registry, which Wine
    # rewrites, is copied: linked, a change would reach the prefix and every other copy. The copy
    # must lie on the prefix's file system.
    cp -al "$prefix" "$copy" || exit 1
    for name in system.reg user.reg userdef.reg; do
        rm "$copy/$name" && cp "$prefix/$name" "$copy/$name" || exit 1
    done
    ;;
run)
    exec "$wine" "$@"
    ;;
end)
    timeout 30 "$wineserver" -k >/dev/null 2>&1
    # The session's server leaves its folder behind, named after the prefix's device and inode,
    # holding a lock file. Debian's Wine keeps these folders in a folder of /tmp named in the
    # prefix's file "wineserver", Wine's own in /tmp/.wine-<uid>.
    name=server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")") || exit 0
    for parent in "/tmp/.wine-$(id -u)" "/tmp/$(cat "$prefix/wineserver" 2>/dev/null)"; do
        rm -f "$parent/$name/lock"
        rmdir "$parent/$name" 2>/dev/null
    done
    exit 0
    ;;
*)
    echo "usage: $0 make|copy|run|end <prefix> ..." >&2
    exit 2
    ;;
esac
