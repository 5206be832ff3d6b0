# Sourced by the scripts that hold something until they end. One EXIT trap
# for the script, which bash runs however the script ends (its end, a
# failure, an interrupt, a termination):
#
#   at_exit FUNCTION
#
# runs FUNCTION at the exit; functions registered later run first, so that
# what was taken last is given back first.
#
#   make_scratch_folder TEMPLATE || exit 1
#
# makes a fresh folder from mktemp's TEMPLATE (ending in XXXXXX), names it in
# $scratch, and removes it with all it holds at the exit, after whatever is
# registered later (which may still be using it). Fails when it cannot be made.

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

qbv_scratch_folders=()

qbv_remove_scratch_folders() {
    local folder
    for folder in "${qbv_scratch_folders[@]}"; do
        rm -rf "$folder"
    done
}

make_scratch_folder() {
    scratch=$(mktemp -d "$1") || return 1
    qbv_scratch_folders+=("$scratch")
    [ ${#qbv_scratch_folders[@]} -gt 1 ] || at_exit qbv_remove_scratch_folders
}

trap qbv_run_exit_functions EXIT
