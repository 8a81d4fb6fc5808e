#!/usr/bin/env bash
# Installs what is missing, builds qvBrantol and runs it with the arguments given.
set -Eeuo pipefail
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with exit code $?" >&2' ERR
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" run

# The saver needs none of the test programs. A build/ that was never generated (new, or left by a
# configuration that failed) builds no tests; a tree that test.sh or a developer made keeps its
# choice, and only the saver is built in it.
tests=()
[[ -f "$top/build/CMakeFiles/TargetDirectories.txt" ]] || tests=(-DQVBRANTOL_BUILD_TESTS=OFF)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" >/dev/null
cmake --build "$top/build" --target qvBrantol -j"$(nproc)"
exec "$top/build/src/shell/qvBrantol" "$@"
