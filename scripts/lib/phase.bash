# Sourced by the scripts: one line for each phase of their work, so that a
# first run on a fresh machine is never silent for minutes.
#
#   phase TITLE LOG COMMAND...
#
# prints "TITLE ... " at once, runs COMMAND with all its output in LOG, and
# ends the line with how long it took ("building the module ... 62 s"). When
# COMMAND fails the line ends "failed after N s" and the lines of LOG that
# say what went wrong follow, with LOG's path; the status is COMMAND's.

phase() {
    local title=$1 log=$2
    shift 2
    local started=$SECONDS status=0
    printf '%s ... ' "$title"
    if "$@" >"$log" 2>&1; then
        printf '%d s\n' $((SECONDS - started))
        return 0
    else
        status=$?
    fi
    printf 'failed after %d s\n' $((SECONDS - started))
    phase_excerpt "$log"
    printf '(full log: %s)\n' "$log"
    return $status
}

# The compiler's and the build tool's errors when LOG has any, else its end.
phase_excerpt() {
    local log=$1
    if grep -q -E 'error|FAILED' "$log"; then
        grep -E -A12 'error|FAILED' "$log" | head -n 100
    else
        tail -n 40 "$log"
    fi
}
