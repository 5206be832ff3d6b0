# Sourced by the scripts that run Windows programs: the Wine server of the
# project's prefix ($QBV_WINEPREFIX, else build/wine-prefix), up for as long
# as the script runs.
#
#   hold_wine_server LOG_DIRECTORY
#
# starts the prefix's server (setting the prefix up first on a first run),
# with a phase line, and stops it when the script exits, however it exits
# (its end, a failure, an interrupt, a termination), if and only if this
# script started it. A server that already ran for the prefix (someone's
# tests) is used and left running; the servers of other prefixes are never
# touched. Returns non-zero when the server cannot start.

qbv_wine_session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$qbv_wine_session_root/scripts/lib/exit-actions.bash"
qbv_wine_session_started=0
qbv_wine_session_signal=""

release_wine_server() {
    if [ "$qbv_wine_session_started" -eq 1 ]; then
        "$qbv_wine_session_root/scripts/wine-server" stop
        qbv_wine_session_started=0
    fi
}

hold_wine_server() {
    local log=$1/wine-server.log
    local server=$qbv_wine_session_root/scripts/wine-server
    local prefix=${QBV_WINEPREFIX:-$qbv_wine_session_root/build/wine-prefix}
    local title="starting the Wine server"
    [ -f "$prefix/system.reg" ] || title="setting up the Wine prefix $prefix (once, about 15 s) and starting its server"
    local before=stopped
    "$server" status >/dev/null 2>&1 && before=running

    at_exit release_wine_server
    # A signal while the server starts is held back until it is known whose
    # the server is; after that, a signal ends the script through its exit,
    # and so through the exit trap.
    trap 'qbv_wine_session_signal=129' HUP
    trap 'qbv_wine_session_signal=130' INT
    trap 'qbv_wine_session_signal=143' TERM
    local started=$SECONDS outcome="" status=0
    printf '%s ... ' "$title"
    outcome=$("$server" start 2>"$log") || status=$?
    # Ours when it says it started one, or when it was cut short (or failed
    # half-way) with no server running before.
    if [ "$outcome" = started ] || { [ "$outcome" != running ] && [ "$before" = stopped ]; }; then
        qbv_wine_session_started=1
    fi
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    [ -z "$qbv_wine_session_signal" ] || exit "$qbv_wine_session_signal"

    if [ "$status" -ne 0 ]; then
        printf 'failed after %d s\n' $((SECONDS - started))
        tail -n 20 "$log"
        printf '(full log: %s)\n' "$log"
        return 1
    fi
    if [ "$outcome" = started ]; then
        printf '%d s\n' $((SECONDS - started))
    else
        printf 'already running for this prefix: used, and left running\n'
    fi
}
