# Sourced by the scripts that hold something until they end. One EXIT trap
# for the script, which bash runs however the script ends (its end, a
# failure, an interrupt, a termination):
#
#   at_exit FUNCTION
#
# runs FUNCTION at the exit; functions registered later run first, so that
# what was taken last is given back first.

qbv_exit_functions=()

at_exit() {
    qbv_exit_functions=("$1" "${qbv_exit_functions[@]}")
}

qbv_run_exit_functions() {
    local function
    for function in "${qbv_exit_functions[@]}"; do
        "$function"
    done
}

trap qbv_run_exit_functions EXIT
