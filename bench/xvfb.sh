# Sourced by the bench scripts: start_xvfb GEOMETRY starts an X server of its own on a free
# display (the server picks it and writes its number to descriptor 3), waits until it answers,
# and sets DISPLAY and xvfb_pid. The caller kills xvfb_pid when done.
start_xvfb() {
    local geometry=$1 file attempt
    file=$(mktemp)
    for attempt in 1 2 3; do
        : >"$file"
        Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$file" 2>/dev/null &
        xvfb_pid=$!
        for _ in $(seq 100); do
            [[ "$(tail -c1 "$file")" == "" && -s "$file" ]] && break
            sleep 0.1
        done
        if [[ -s "$file" ]]; then
            export DISPLAY=":$(head -n1 "$file")"
            for _ in $(seq 50); do
                if xdpyinfo >/dev/null 2>&1; then
                    rm -f "$file"
                    return 0
                fi
                sleep 0.1
            done
        fi
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    rm -f "$file"
    echo "Xvfb did not start" >&2
    return 1
}
