#!/usr/bin/env bash
# Prints this machine's own apt entries for its Debian release (the release itself, its updates
# and its security suite), main component only, as deb822 paragraphs of the type asked for.
# build-windows.sh makes its deb-src entry from them; the fresh-machine check (tests/setup/)
# takes its mirror and the entries of its Debian root from them.
# Usage: scripts/apt-sources.sh deb|deb-src
set -Eeuo pipefail
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with exit code $?" >&2' ERR

type=${1:-}
[[ "$type" == deb || "$type" == deb-src ]] || { echo "usage: $0 deb|deb-src" >&2; exit 2; }
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n "$codename" ]] || { echo "$0: cannot tell the Debian release of this machine" >&2; exit 1; }

lists=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] && lists+=("$file")
done
entries=$(
    # One-line entries of sources.list files, turned into deb822 paragraphs.
    [[ ${#lists[@]} -eq 0 ]] || awk -v release="$codename" -v type="$type" '
            $1 == "deb" {
                i = 2; options = ""
                if ($2 ~ /^\[/) { while ($i !~ /\]$/) { options = options " " $i; i++ } options = options " " $i; i++ }
                uri = $i; suite = $(i + 1)
                if (suite !~ "^" release "(-updates|-security|/updates)?$") next
                if (index(" " $0 " ", " main ") == 0) next
                signed = ""
                if (match(options, /signed-by=[^] ]+/)) signed = substr(options, RSTART + 10, RLENGTH - 10)
                printf "Types: %s\nURIs: %s\nSuites: %s\nComponents: main\n", type, uri, suite
                if (signed != "") printf "Signed-By: %s\n", signed
                printf "\n"
            }' "${lists[@]}"
    # deb822 files: each enabled paragraph of type deb with main, for this release's suites.
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        awk -v release="$codename" -v type="$type" '
            function flush(   n, i, list, kept) {
                kept = ""
                n = split(suites, list, " ")
                for (i = 1; i <= n; i++)
                    if (list[i] ~ "^" release "(-updates|-security)?$") kept = kept (kept == "" ? "" : " ") list[i]
                if (types ~ /(^| )deb( |$)/ && kept != "" && components ~ /(^| )main( |$)/ && tolower(enabled) != "no") {
                    printf "Types: %s\nURIs: %s\nSuites: %s\nComponents: main\n", type, uris, kept
                    # A key given inline rather than as a file is left to the keys apt trusts.
                    if (signed ~ /^\//) printf "Signed-By: %s\n", signed
                    printf "\n"
                }
                types = uris = suites = components = signed = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            tolower($1) == "types:" { types = substr($0, index($0, ":") + 2) }
            tolower($1) == "uris:" { uris = substr($0, index($0, ":") + 2) }
            tolower($1) == "suites:" { suites = substr($0, index($0, ":") + 2) }
            tolower($1) == "components:" { components = substr($0, index($0, ":") + 2) }
            tolower($1) == "signed-by:" { signed = substr($0, index($0, ":") + 2) }
            tolower($1) == "enabled:" { enabled = substr($0, index($0, ":") + 2) }
            END { flush() }' "$file"
    done
)
[[ -n "$entries" ]] || { echo "$0: no apt entry for Debian $codename, main component, on this machine" >&2; exit 1; }
printf '%s\n' "$entries"
