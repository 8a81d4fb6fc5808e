#!/usr/bin/env bash
# Runs the saver ("/s") under valgrind's memcheck on an X server of its own, ends it after a few
# seconds with a key press, as a user would, and fails if memory is lost (definitely or
# indirectly) in a block allocated by qvBrantol's own code. Losses inside the toolkit and the
# system libraries are counted in the summary but do not fail the run. Takes some 20 seconds; the
# test command runs it on the executable it built (QVBRANTOL_EXECUTABLE).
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

work=$(mktemp -d)
xvfb_pid=
saver_pid=
cleanup() {
    [[ -n "$saver_pid" ]] && kill -9 "$saver_pid" 2>/dev/null && wait "$saver_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if [[ -n "${KEEP_LOG:-}" ]]; then cp "$work/memcheck.log" "$KEEP_LOG"; fi
    rm -rf "$work"
}
trap cleanup EXIT

source "$top/bench/xvfb.sh"
start_xvfb 1024x768x24
export QT_QPA_PLATFORM=xcb

# A folder of its own, so that no settings file of another run is read.
cp "$executable" "$work/qvBrantol"
log="$work/memcheck.log"
# Libraries fork helpers (D-Bus looks for a session bus): only the saver itself is reported.
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
    --child-silent-after-fork=yes --num-callers=50 --log-file="$log" "$work/qvBrantol" /s &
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

sed -n '/HEAP SUMMARY/,$p' "$log" | grep -E 'in use at exit|definitely lost:|indirectly lost:|possibly lost:|ERROR SUMMARY' \
    | sed 's/^==[0-9]*== *//'

# A loss record whose allocation stack passes through a source file of the project.
sources=$(cd "$top/src" && find . -name '*.cpp' -o -name '*.h' | xargs -n1 basename | sort -u \
    | sed 's/\./\\./g' | paste -sd'|')
own=$(awk -v pattern="[( ](${sources}|moc_[a-z0-9_]+\\.cpp):[0-9]+\\)" '
    /are (definitely|indirectly) lost in loss record/ { record = $0; inrecord = 1; hit = 0; next }
    inrecord && /^==[0-9]+== *$/ { if (hit) print record; inrecord = 0; next }
    inrecord && $0 ~ pattern { hit = 1 }
    END { if (inrecord && hit) print record }
' "$log")
if [[ -n "$own" ]]; then
    echo "memory lost in qvBrantol's own code:"
    echo "$own"
    grep -A60 -F "$(echo "$own" | head -n1 | sed 's/^==[0-9]*== *//')" "$log" | head -n60
    exit 1
fi
echo "no memory lost in qvBrantol's own code"
[[ "$status" -eq 0 ]] || { echo "the saver's exit status was $status" >&2; exit 1; }
