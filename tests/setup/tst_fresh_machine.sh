#!/usr/bin/env bash
# The README's run command on a fresh machine: a minimal root of this machine's Debian release,
# made with debootstrap, with the source tree copied in (no build folder), where chroot runs
# `bash scripts/run.sh /s` twice:
#   - without an X display: it installs what the saver needs, builds the saver and no test, and
#     the saver prints the no-display line and exits with 1;
#   - on an Xvfb of the host's, its socket folder mounted into the root: a viewable window covers
#     the screen, the sign is drawn, and a key ends the saver with 0.
# The bare root is made once into the cache; each run works in a copy of it, inside a mount and
# PID namespace of its own, so that its mounts and processes go with it even when it is killed.
# Usage: tst_fresh_machine.sh <source tree> <work folder>
set -Eeuo pipefail
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with exit code $?" >&2' ERR

line="qvBrantol: no X display to connect to; set DISPLAY to a running X server"
screen_width=800
screen_height=600
# The first run downloads some 170 MB of packages; later runs find them cached.
install_limit=1200

fail() {
    echo "FAIL: $*"
    exit 1
}

# Prints the last lines of a run's output, for a failure.
show() {
    local file
    for file in "$@"; do
        echo "--- last lines of $(basename "$file"):"
        tail -n 40 "$file" | sed 's/^/    /'
    done
}

outside() {
    local source=$1 work=$2
    [[ $(id -u) -eq 0 ]] || fail "the fresh-machine check needs root (debootstrap, mount and" \
        "chroot); run the tests as root, or configure without them (-DQVBRANTOL_SETUP_TESTS=OFF)"
    # The namespaces below keep their mounts private, which needs / to be a mount point: in a
    # chroot, it is one only when its folder was mounted onto itself.
    mountpoint -q / || fail "/ is not a mount point (a chroot?); mount the root's folder onto" \
        "itself (mount --bind DIR DIR) before entering it"
    mkdir -p "$work"
    work=$(cd "$work" && pwd)

    # Copies left by a run that was killed: no process holds their lock any more.
    local stale
    for stale in "$work"/run.*; do
        [[ -d "$stale" ]] || continue
        flock -n "$stale/lock" true || continue
        if findmnt -rn -o TARGET | grep -qF "$stale/"; then
            fail "$stale still has mounts; unmount them (umount -R) and remove it"
        fi
        rm -rf --one-file-system "$stale"
    done

    local codename arch cache bare archives mirror keyring
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n "$codename" ]] || fail "cannot tell the Debian release of this machine"
    arch=$(dpkg --print-architecture)
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/qvbrantol
    bare=$cache/debian-$codename-$arch-minbase
    archives=$cache/debian-$codename-$arch-apt-archives
    mkdir -p "$archives/partial"

    # The mirror, and the keyring it is signed with, are those of this machine's own entry for
    # the release itself; without a Signed-By, Debian's archive keyring.
    read -r mirror keyring < <("$source/scripts/apt-sources.sh" deb | awk -v release="$codename" '
        function flush() { if (found) { print uri, signed; found = 0; exit } uri = signed = "" }
        /^$/ { flush() }
        $1 == "URIs:" { uri = $2 }
        $1 == "Signed-By:" { signed = $2 }
        $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == release) found = 1 }
        END { flush() }') || true
    [[ -n "$mirror" ]] || fail "no apt entry of this machine serves Debian $codename itself"
    keyring=${keyring:-/usr/share/keyrings/debian-archive-keyring.gpg}
    [[ -f "$keyring" ]] || fail "$keyring is missing (bash scripts/install-deps.sh test)"

    # One run at a time makes the bare root and uses the shared package cache; the lock stays
    # held, by the namespace below, until its packages are installed.
    exec 9>"$cache/debian-root.lock"
    flock 9
    if [[ ! -d "$bare" ]]; then
        echo "Making a bare Debian $codename root ($arch, minbase) from $mirror into $bare, once"
        local started=$SECONDS
        rm -rf --one-file-system "$bare.tmp"
        # debootstrap mounts /proc and /sys into the root; a namespace of its own keeps them there.
        if ! unshare --mount --propagation private \
            debootstrap --variant=minbase --keyring="$keyring" "$codename" "$bare.tmp" "$mirror" \
            >"$cache/debootstrap.log" 2>&1; then
            show "$cache/debootstrap.log"
            fail "debootstrap failed; its log: $cache/debootstrap.log"
        fi
        mv -T "$bare.tmp" "$bare"
        echo "Made in $((SECONDS - started)) s"
    fi

    exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
        bash "$0" --inside "$source" "$work" "$bare" "$archives"
}

# Run as the first process of the namespace: everything it starts ends with it.
inside() {
    local source=$1 work=$2 bare=$3 archives=$4
    run=$(mktemp -d "$work/run.XXXXXX")
    root=$run/root
    mounts=()
    xvfb_pid=
    exec 8>"$run/lock"
    flock 8
    trap cleanup EXIT
    trap 'exit 143' TERM INT

    local started=$SECONDS
    cp -a --reflink=auto "$bare" "$root"
    echo "Copied the bare root in $((SECONDS - started)) s"

    # The machine's own apt entries, with their keyrings, and a resolver that works here.
    rm -f "$root/etc/apt/sources.list"
    local keyring sources=$root/etc/apt/sources.list.d/debian.sources
    "$source/scripts/apt-sources.sh" deb >"$sources"
    for keyring in $(awk '$1 == "Signed-By:" { print $2 }' "$sources"); do
        [[ -e "$root$keyring" ]] || install -D -m 644 "$keyring" "$root$keyring"
    done
    rm -f "$root/etc/resolv.conf"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    # The copy is thrown away: dpkg need not sync every file it unpacks.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"

    mount_in_root -t proc proc "$root/proc"
    mount_in_root --rbind /dev "$root/dev"
    mount_in_root --rbind /sys "$root/sys"
    mount_in_root --bind "$archives" "$root/var/cache/apt/archives"

    local tree=$root/root/qvBrantol
    mkdir "$tree"
    tar -C "$source" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$tree" -xf -

    # As root on a machine of its own, with nothing of this process's environment.
    local in_root=(chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb
                   PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)

    echo "Without a display: bash scripts/run.sh /s"
    started=$SECONDS
    local code=0
    timeout -k 10 "$install_limit" "${in_root[@]}" bash /root/qvBrantol/scripts/run.sh /s \
        >"$run/nodisplay.out" 2>"$run/nodisplay.err" </dev/null || code=$?
    echo "Installed, built and ran in $((SECONDS - started)) s"
    flock -u 9
    local last
    last=$(tail -n 1 "$run/nodisplay.err")
    if [[ ! -x "$tree/build/src/shell/qvBrantol" ]]; then
        show "$run/nodisplay.out" "$run/nodisplay.err"
        fail "run.sh did not build build/src/shell/qvBrantol (exit code $code)"
    elif [[ $code -ne 1 || "$last" != "$line" ]]; then
        show "$run/nodisplay.out" "$run/nodisplay.err"
        fail "expected exit code 1 after the line \"$line\"; got $code after \"$last\""
    elif [[ -e "$tree/build/tests" ]]; then
        fail "run.sh configured the tests as well (build/tests exists)"
    fi
    echo "PASS without a display: built, printed the no-display line, exit code 1"

    source "$source/bench/xvfb.sh"
    start_xvfb "${screen_width}x${screen_height}x24" || fail "Xvfb did not start"
    mkdir -p "$root/tmp/.X11-unix"
    mount_in_root --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

    echo "On the host's display $DISPLAY: bash scripts/run.sh /s"
    timeout -k 10 120 "${in_root[@]}" DISPLAY="$DISPLAY" bash /root/qvBrantol/scripts/run.sh /s \
        >"$run/saver.out" 2>"$run/saver.err" </dev/null &
    saver=$!

    # A viewable top-level window of the screen's size.
    local window= deadline=$((SECONDS + 60)) id geometry
    while [[ -z "$window" ]]; do
        kill -0 "$saver" 2>/dev/null || saver_fails "the saver ended before its window showed"
        ((SECONDS < deadline)) \
            || saver_fails "no viewable window of ${screen_width}x${screen_height} within 60 s"
        sleep 0.2
        for id in $(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }'); do
            geometry=$(xwininfo -id "$id" 2>/dev/null | awk '
                /Map State:/ { state = $3 } /Width:/ { w = $2 } /Height:/ { h = $2 }
                END { print state, w "x" h }') || continue
            [[ "$geometry" == "IsViewable ${screen_width}x${screen_height}" ]] && window=$id
        done
    done

    # The sign drawn on black: red pixels of its ring, and less than half the screen lit.
    local red=0 lit=0 counts
    deadline=$((SECONDS + 20))
    while ((red == 0)); do
        ((SECONDS < deadline)) \
            || saver_fails "no sign within 20 s: $red red pixels, a share of $lit not black"
        sleep 0.2
        import -window root "$run/shot.png" 2>/dev/null || continue
        counts=$(convert "$run/shot.png" \
            \( +clone -fx 'r > 200/255 && g < 80/255 && b < 80/255' \
               -format '%[fx:round(mean * w * h)] ' -write info: +delete \) \
            -fill white +opaque black -colorspace Gray -format '%[fx:mean]' info:) || continue
        read -r red lit <<<"$counts"
    done
    awk -v lit="$lit" 'BEGIN { exit !(lit < 0.5) }' \
        || saver_fails "the screen is not black around the sign: a share of $lit not black"
    echo "PASS the window $window covers the screen, with the sign drawn ($red red pixels)"

    xdotool key x
    deadline=$((SECONDS + 20))
    while kill -0 "$saver" 2>/dev/null; do
        ((SECONDS < deadline)) || saver_fails "the saver still runs 20 s after a key"
        sleep 0.1
    done
    code=0
    wait "$saver" || code=$?
    [[ $code -eq 0 ]] || saver_fails "the saver ended with $code after a key, not 0"
    echo "PASS a key ends the saver with exit code 0"
}

saver_fails() {
    show "$run/saver.out" "$run/saver.err"
    fail "$@"
}

# mount_in_root MOUNT-ARGUMENTS... TARGET: mounts, and remembers the target for the cleanup.
mount_in_root() {
    mount "$@"
    mounts+=("${!#}")
}

cleanup() {
    set +e
    trap - ERR
    # Whatever still runs inside the root, then the X server.
    local proc path
    for proc in /proc/[0-9]*; do
        path=$(readlink "$proc/root" 2>/dev/null) || continue
        [[ "$path" == "$root" || "$path" == "$root"/* ]] && kill -9 "${proc#/proc/}" 2>/dev/null
    done
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R -l "${mounts[i]}" || echo "could not unmount ${mounts[i]}"
    done
    if findmnt -rn -o TARGET | grep -qF "$root/"; then
        echo "mounts are left under $root; not removing it"
        return
    fi
    rm -rf --one-file-system "$run"
}

if [[ "${1:-}" == --inside ]]; then
    shift
    inside "$@"
else
    [[ $# -eq 2 ]] || { echo "usage: $0 <source tree> <work folder>" >&2; exit 2; }
    outside "$(cd "$1" && pwd)" "$2"
fi
