# Sourced by the scripts: one line for each phase of their work, so that a
# first run on a fresh machine is never silent for minutes.
#
#   phase [--no-excerpt] TITLE LOG COMMAND...
#
# prints "TITLE ... " at once, runs COMMAND with all its output in LOG, and
# ends the line with how long it took ("building the module ... 62 s"). When
# COMMAND fails the line ends "failed after N s" and the lines of LOG that
# say what went wrong follow (unless --no-excerpt: the caller says it), with
# LOG's path; the status is COMMAND's.

phase() {
    local excerpt=1
    if [ "$1" = --no-excerpt ]; then
        excerpt=0
        shift
    fi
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
    if [ $excerpt -eq 1 ]; then
        phase_excerpt "$log"
        printf '(full log: %s)\n' "$log"
    fi
    return $status
}

# The compiler's and the build tool's errors when LOG has any, else its end.
phase_excerpt() {
    local log=$1
    if grep -q -E 'error|Error|FAILED' "$log"; then
        grep -E -A12 'error|Error|FAILED' "$log" | head -n 100
    else
        tail -n 40 "$log"
    fi
}
