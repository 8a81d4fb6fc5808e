#!/usr/bin/env bash
# Builds the Windows saver from Linux: installs what is missing, builds Qt for Windows from
# Debian's Qt source with Debian's MinGW-w64 once, into a cache outside the clone, then builds
# qvBrantol.scr against it and gathers it with every DLL it needs in build-windows/dist/.
set -Eeuo pipefail
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with exit code $?" >&2' ERR
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" windows

jobs=$(nproc)
triplet=x86_64-w64-mingw32
cache=${XDG_CACHE_HOME:-$HOME/.cache}/qvbrantol
mkdir -p "$cache"

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

# apt-get source needs a deb-src entry. It is made from the machine's own entries for its Debian
# release (main component), so that the source is the one of the Qt that the machine runs.
qt_source_uris() { apt-get source --print-uris qtbase-opensource-src 2>/dev/null; }
add_deb_src() {
    local list=/etc/apt/sources.list.d/qvbrantol-deb-src.sources entries
    entries=$("$top/scripts/apt-sources.sh" deb-src)
    echo "Adding source entries for this machine's Debian release: $list"
    printf '%s\n' "$entries" | "${sudo[@]}" tee "$list" >/dev/null
    "${sudo[@]}" apt-get update -qq
}

uris=$(qt_source_uris || true)
if ! grep -q '\.dsc' <<<"$uris"; then
    add_deb_src
    uris=$(qt_source_uris) || { echo "$0: apt-get source finds no qtbase-opensource-src" >&2; exit 1; }
fi
dsc=$(awk '$2 ~ /\.dsc$/ { print $2; exit }' <<<"$uris")
version=${dsc#qtbase-opensource-src_}
version=${version%.dsc}

# Only what the saver needs: QtCore, QtGui, QtWidgets, the Windows platform plugin and the
# Windows Vista style. Debian's source lacks the tablet header of the platform plugin.
configure_options=(
    -xplatform win32-g++ -device-option CROSS_COMPILE=$triplet-
    -opensource -confirm-license -release -shared
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-fontconfig -no-freetype -no-direct2d
    -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -no-libjpeg -no-gif
    -no-feature-tabletevent -no-feature-concurrent -no-feature-network -no-feature-sql
    -no-feature-testlib -no-feature-xml -no-feature-printer -no-feature-vulkan
)
# The plugins are those that these options leave: the Windows platform, the Windows Vista style,
# and the small minimal platform and ICO reader, which Qt's CMake files expect once configured.
qt_targets=(sub-winmain-make_first sub-widgets-make_first sub-platformsupport-make_first
            sub-plugins-make_first)

# A change of the Qt source, the compiler or the options builds a Qt of its own.
cxx=$(command -v $triplet-g++-posix || command -v $triplet-g++ || true)
[[ -n "$cxx" ]] || { echo "$0: the MinGW-w64 compiler ($triplet-g++-posix or $triplet-g++) is not" \
    "on PATH ($PATH), although its package g++-mingw-w64-x86-64-posix is installed" >&2; exit 1; }
compiler=$("$cxx" -dumpfullversion)
key=$(printf '%s\n' "$version" "$compiler" "${configure_options[@]}" "${qt_targets[@]}" \
    | sha256sum | cut -c1-12)
qt=$cache/qt-$version-mingw-$key

build_qt() {
    echo "Building Qt $version for Windows (QtCore, QtGui, QtWidgets and their Windows plugins) into $qt," \
        "once: about 4 minutes on 8 cores, 13 on 2."
    local started=$SECONDS
    # A build that was cut short goes on from where it stopped once Qt is configured.
    if [[ ! -f "$qt/.configured" ]]; then
        rm -rf "$qt" "$qt.download"
        mkdir -p "$qt.download"
        # As root, apt would hand the download to its sandbox user, who cannot enter the cache.
        local sandbox=()
        [[ $(id -u) -ne 0 ]] || sandbox=(-o APT::Sandbox::User=root)
        (cd "$qt.download" && apt-get source "${sandbox[@]}" --download-only -qq qtbase-opensource-src >/dev/null)
        # apt checked the files against the signed archive; dpkg-source checks them against the .dsc.
        dpkg-source --no-copy -x "$qt.download/$dsc" "$qt" >"$qt.download/unpack.log" 2>&1 \
            || { cat "$qt.download/unpack.log" >&2; echo "$0: dpkg-source could not unpack $dsc" >&2
                 exit 1; }
        rm -rf "$qt.download"
        # The Qt is built where it lies and never installed; the saver's build uses it from here.
        (cd "$qt" && MAKEFLAGS=-j$jobs ./configure -prefix "$qt" "${configure_options[@]}") \
            >"$qt/configure.log" 2>&1 || { tail -n 40 "$qt/configure.log" >&2
                                          echo "$0: Qt's configure failed; its log: $qt/configure.log" >&2
                                          exit 1; }
        touch "$qt/.configured"
    fi
    {
        make -C "$qt" -j"$jobs" sub-src-qmake_all &&
        make -C "$qt/src" -j"$jobs" "${qt_targets[@]}"
    } >>"$qt/build.log" 2>&1 || { tail -n 40 "$qt/build.log" >&2
                                  echo "$0: the build of Qt failed; its log: $qt/build.log" >&2
                                  exit 1; }
    # Objects and precompiled headers are not needed once the libraries are linked.
    find "$qt/src" -name '*.o' -delete
    find "$qt/src" -type d -name .pch -prune -exec rm -rf {} +
    touch "$qt/.complete"
    echo "Qt for Windows built in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
}

# One build of Qt at a time, even when the test command and a test both ask for it.
exec 9>"$cache/lock"
flock 9
[[ -f "$qt/.complete" ]] || build_qt
flock -u 9

# The saver, with the project's own warnings as errors; one build of it at a time.
build=$top/build-windows/saver
dist=$top/build-windows/dist
mkdir -p "$top/build-windows"
exec 8>"$top/build-windows/lock"
flock 8
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$qt" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQVBRANTOL_BUILD_TESTS=OFF >"$top/build-windows/cmake.log" \
    || { cat "$top/build-windows/cmake.log" >&2; echo "$0: the saver's configuration failed" >&2; exit 1; }
cmake --build "$build" -j"$jobs" --target qvBrantol

# The saver with the DLLs it loads: Qt's, its plugins in the folders where Qt looks for them
# beside the executable, and the MinGW runtime.
rm -rf "$dist"
mkdir -p "$dist/platforms" "$dist/styles"
cp "$build/src/shell/qvBrantol.scr" "$dist/"
cp "$qt/bin/Qt5Core.dll" "$qt/bin/Qt5Gui.dll" "$qt/bin/Qt5Widgets.dll" "$dist/"
cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path=$("$cxx" -print-file-name="$runtime")
    [[ -f "$path" ]] || path=/usr/$triplet/lib/$runtime
    [[ -f "$path" ]] || { echo "$0: MinGW runtime $runtime not found" >&2; exit 1; }
    cp "$path" "$dist/"
done
$triplet-strip --strip-unneeded "$dist"/*.dll "$dist"/*/*.dll "$dist/qvBrantol.scr"

# Every DLL that something in dist/ imports must be in dist/ or be part of Windows (MinGW has an
# import library for each of those).
# A file whose imports cannot be read fails the check rather than passing it: every one of them
# imports from Windows at least.
missing=0
checked=0
while read -r pe; do
    imports=$($triplet-objdump -p "$pe" | sed -n 's/^\s*DLL Name: //p') \
        || { echo "$0: $triplet-objdump cannot read $pe" >&2; exit 1; }
    [[ -n "$imports" ]] || { echo "$0: no imported DLL read from $pe" >&2; exit 1; }
    while read -r dll; do
        lower=${dll,,}
        [[ -n $(find "$dist" -maxdepth 1 -iname "$dll") ]] && continue
        [[ -f /usr/$triplet/lib/lib${lower%.dll}.a ]] && continue
        echo "$(basename "$pe") needs $dll, which is neither in dist/ nor part of Windows" >&2
        missing=1
    done <<<"$imports"
    checked=$((checked + 1))
done < <(find "$dist" -name '*.dll' -o -name '*.scr')
[[ $checked -gt 1 ]] || { echo "$0: no saver and DLLs found in $dist to check" >&2; exit 1; }
[[ $missing -eq 0 ]] || exit 1

echo "Windows saver: $dist/qvBrantol.scr, with $(find "$dist" -name '*.dll' | wc -l) DLLs beside it"
