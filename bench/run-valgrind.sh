#!/usr/bin/env bash
# Runs the saver ("/s") under valgrind's memcheck on an X server of its own, ends it after a few
# seconds with a key press, as a user would, and fails if memory is lost (definitely or
# indirectly) in a block allocated by qvBrantol's own code. Losses inside the toolkit and the
# system libraries are counted in the summary but do not fail the run. Works on an executable of
# any build type that keeps its symbols; KEEP_LOG=<file> keeps memcheck's XML report. Takes some
# 20 seconds; the test command runs it on the executable it built (QVBRANTOL_EXECUTABLE).
# Usage: bench/run-valgrind.sh [seconds before the key press, default 10]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}

# The test command hands over the executable it built; by hand the script builds its own.
if [[ -n "${QVBRANTOL_EXECUTABLE:-}" ]]; then
    executable=$QVBRANTOL_EXECUTABLE
else
    "$top/scripts/install-deps.sh" bench
    build="$top/build-valgrind"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVBRANTOL_BUILD_TESTS=OFF \
        >/dev/null
    cmake --build "$build" -j"$(nproc)" --target qvBrantol >/dev/null
    executable="$build/src/shell/qvBrantol"
fi

[[ -f "$executable" ]] || { echo "no executable at $executable" >&2; exit 1; }
# A loss is told to be the project's by the object its code is in (see below), which needs the
# project linked into the executable; and a report of a stripped one could name no function.
symbols=$(nm -C --defined-only "$executable" 2>/dev/null || true)
if ! grep -q ' [TtWw] QtBrantol::' <<<"$symbols"; then
    echo "$executable holds no symbols of qvBrantol's code (stripped, or the project not linked" \
        "into it): memcheck could not tell or name its losses; use an executable with symbols" >&2
    exit 1
fi

work=$(mktemp -d)
xvfb_pid=
saver_pid=
cleanup() {
    [[ -n "$saver_pid" ]] && kill -9 "$saver_pid" 2>/dev/null && wait "$saver_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if [[ -n "${KEEP_LOG:-}" && -f "$work/memcheck.xml" ]]; then
        cp "$work/memcheck.xml" "$KEEP_LOG"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

source "$top/bench/xvfb.sh"
start_xvfb 1024x768x24
export QT_QPA_PLATFORM=xcb

# A folder of its own, so that no settings file of another run is read.
cp "$executable" "$work/qvBrantol"
saver=$(realpath "$work/qvBrantol")
log="$work/memcheck.log"
xml="$work/memcheck.xml"
# Libraries fork helpers (D-Bus looks for a session bus): only the saver itself is reported.
# The errors go to the XML report, which names the object of every frame, with or without
# line information; the text log keeps valgrind's other messages.
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
    --child-silent-after-fork=yes --num-callers=50 --log-file="$log" --xml=yes --xml-file="$xml" \
    "$saver" /s &
saver_pid=$!

# Valgrind keeps the process id; the window shows once the program has started under it.
window=
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --pid "$saver_pid" 2>/dev/null | head -n1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$saver_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "the saver's window did not show" >&2; cat "$log" >&2; exit 1; }
sleep "$seconds"
xdotool windowfocus --sync "$window" key a

status=0
for _ in $(seq 600); do
    kill -0 "$saver_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$saver_pid" 2>/dev/null; then
    echo "the saver did not end on the key press" >&2
    exit 1
fi
wait "$saver_pid" || status=$?
saver_pid=
echo "the saver ended on the key press with status $status"

if ! grep -q '</valgrindoutput>' "$xml"; then
    echo "memcheck's report is incomplete: no losses could be checked" >&2
    cat "$log" >&2
    exit 1
fi

# A loss is the project's when the code that asked for the block is the executable's: the
# innermost frame past the allocator and past the C libraries that hand their blocks to the
# caller (libc, libstdc++, libxcb's replies) must lie in the executable, whatever its debug
# information. A block that Qt asked for stays Qt's even with the project's main or constructors
# further out, as when QApplication starts or D-Bus starts its thread on the first show.
own="$work/own"
awk -v saver="$saver" -v own="$own" '
    function unescape(text) {
        gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
        gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
        return text
    }
    function value(line) {
        sub(/^[ \t]*<[a-z]+>/, "", line); sub(/<\/[a-z]+>[ \t]*$/, "", line)
        return unescape(line)
    }
    function frame(i) {
        where = file[i] != "" ? file[i] ":" line[i] ", in " obj[i] : "in " obj[i]
        return (fn[i] != "" ? fn[i] : "???") " (" where ")"
    }
    /<error>/ { kind = ""; text = ""; frames = 0; next }
    /<kind>/ { kind = value($0); next }
    /<text>/ && text == "" { text = value($0); next }
    /<leakedbytes>/ { bytes = value($0); next }
    /<leakedblocks>/ { blocks = value($0); next }
    /<frame>/ { frames++; obj[frames] = fn[frames] = file[frames] = line[frames] = ""; next }
    /<obj>/ { obj[frames] = value($0); next }
    /<fn>/ { fn[frames] = value($0); next }
    /<file>/ { file[frames] = value($0); next }
    /<line>/ { line[frames] = value($0); next }
    /<\/error>/ {
        if (kind !~ /^Leak_/) { others++; next }
        # The bytes of a definitely lost block include those of the blocks lost through it.
        direct = text
        if (sub(/ direct,.*/, "", direct) && sub(/^[^(]*\(/, "", direct)) {
            gsub(/,/, "", direct)
            bytes = direct
        }
        lost[kind] += bytes; lostBlocks[kind] += blocks
        for (i = 1; i <= frames; i++)
            if (obj[i] !~ /\/(vgpreload_[^\/]*|libc|libstdc\+\+|libxcb)\.so[^\/]*$/)
                break
        if (i > frames || obj[i] != saver)
            next
        report = report "  " text "\n"
        for (j = 1; j <= frames && j <= 20; j++)
            report = report "      " frame(j) "\n"
    }
    END {
        printf "definitely lost: %d bytes in %d blocks\n", lost["Leak_DefinitelyLost"], \
            lostBlocks["Leak_DefinitelyLost"]
        printf "indirectly lost: %d bytes in %d blocks\n", lost["Leak_IndirectlyLost"], \
            lostBlocks["Leak_IndirectlyLost"]
        printf "errors other than losses: %d\n", others
        printf "%s", report >own
    }
' "$xml"
if [[ -s "$own" ]]; then
    echo "memory lost in qvBrantol's own code:"
    cat "$own"
    exit 1
fi
echo "no memory lost in qvBrantol's own code"
[[ "$status" -eq 0 ]] || { echo "the saver's exit status was $status" >&2; exit 1; }
