# Sourced by the scripts that hand their arguments to a program they build
# first (scripts/capture, scripts/bench): the command line is judged before
# anything is installed or built, as the program's own parser would judge it
# for an unknown option or a missing value, so that a typo is answered at
# once and not after minutes of building.
#
#   refuse_bad_options USAGE "VALUE OPTIONS" "FLAG OPTIONS" ARGUMENTS...
#
# returns when ARGUMENTS are taken; otherwise prints "SCRIPT: WHAT" and
# USAGE on standard error and exits 2. An option with a value takes it apart
# or after "=" (--out DIR, --out=DIR), a one-letter one attached too
# (-oDIR); "--" ends the options; a word that is no option is an operand,
# which the program judges.

refuse_bad_options() {
    local usage=$1 values=" $2 " flags=" $3 " script
    script=scripts/$(basename "$0")
    shift 3
    refused() {
        echo "$script: $1" >&2
        echo "$usage" >&2
        exit 2
    }
    while [ $# -gt 0 ]; do
        local word=$1
        shift
        case $word in
        --) return 0 ;;
        --*=*)
            local name=${word%%=*}
            if [[ $flags == *" $name "* ]]; then
                refused "$name takes no value: $word"
            elif [[ $values != *" $name "* ]]; then
                refused "unknown option $word"
            fi
            ;;
        -?*)
            if [[ $values == *" $word "* ]]; then
                [ $# -gt 0 ] || refused "$word needs a value"
                shift
            elif [[ $flags != *" $word "* && ! ($word != --* && $values == *" ${word:0:2} "*) ]]; then
                refused "unknown option $word"
            fi
            ;;
        esac
    done
}
