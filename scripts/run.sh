#!/usr/bin/env bash
# Installs what is missing, builds qvBrantol and runs it with the arguments given.
set -Eeuo pipefail
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with exit code $?" >&2' ERR
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" run
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target qvBrantol -j"$(nproc)"
exec "$top/build/src/shell/qvBrantol" "$@"
