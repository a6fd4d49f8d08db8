# Shared by the end-to-end scripts: waiting, the log, VEK's windows on the X
# server (Xvfb + openbox + trayer, as scripts/test starts them).
# shellcheck shell=bash
# The script sets LOG (the log file to read) and may define on_fail (more to
# print when it fails).

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${LOG:-}" ] && [ -f "$LOG" ]; then
        echo "--- $LOG ---" >&2
        tail -n 40 "$LOG" >&2
    fi
    if declare -F on_fail >/dev/null; then on_fail >&2; fi
    exit 1
}

# wait_for <seconds> <description> <command...>: polls every 50 ms.
wait_for() {
    local limit="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for: $what"
        sleep 0.05
    done
}

log_count() { grep -c -F -- "$1" "${2:-$LOG}" 2>/dev/null || true; }
log_has() { [ "$(log_count "$1")" -ge "${2:-1}" ]; }

# The windows of VEK's tray icons embedded in trayer, one a line.
tray_icons() {
    local trayer
    for trayer in $(xdotool search --class '^trayer$' 2>/dev/null); do
        xwininfo -tree -id "$trayer" 2>/dev/null | grep -i '"vek"' | awk '{print $1}'
    done
}
tray_icon() {
    local first
    first="$(tray_icons | head -n1)"
    [ -n "$first" ] && echo "$first"
}
tray_icon_count() { tray_icons | grep -c . || true; }

# The visible full-screen window of VEK (the overlay), if any.
overlay_window() {
    local w geometry screen
    screen="$(xdotool getdisplaygeometry | tr ' ' 'x')"
    for w in $(xdotool search --onlyvisible --classname '^vek$' 2>/dev/null); do
        geometry="$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')"
        if [ "$geometry" = "$screen" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
overlay_gone() { ! overlay_window >/dev/null; }

# stop_process <pid> <seconds>: SIGTERM, then the exit code once it has ended.
stop_process() {
    local pid="$1" deadline=$((SECONDS + ${2:-15}))
    kill -TERM "$pid" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 124
        sleep 0.05
    done
    wait "$pid"
}
