#!/usr/bin/env bash
# The scripts as a newcomer or a CI job first meets them: each answers
# --help on standard output with exit 0, and a bad argument with a usage
# line on standard error and exit 2, without installing, building or
# starting anything; and scripts/test's summary fails a filter that matches
# no test in any preset.
#
# The scripts run from a copy of scripts/ in a scratch folder (so that any
# build/ or prefix they would make lands there and is seen), with stand-ins
# first on PATH for every program that installs, builds or starts something:
# each stand-in notes its call in a file, and nothing may be noted.
#
#   answer-at-once.bash SOURCE_ROOT
set -uo pipefail
source_root=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qbv-scripts-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
root="$scratch/tree"
mkdir -p "$root" "$scratch/bin" "$scratch/home"
cp -a "$source_root/scripts" "$root/scripts"
calls="$scratch/calls"
: >"$calls"

# A stand-in that notes each call; ctest's and dpkg-query's answer as the
# case needs (see below), the others succeed silently. git's is on PATH but
# for scripts/release's cases, which need a real repository.
mkdir -p "$scratch/bin-git"
for program in cmake ctest ninja make apt-get apt sudo dpkg-query wine wine64 wineserver git python3 \
    clang-format-14 xargs; do
    stand_in="$scratch/bin/$program"
    [ "$program" = git ] && stand_in="$scratch/bin-git/$program"
    cat >"$stand_in" <<EOF
#!/usr/bin/env bash
echo "$program \$*" >>"$calls"
case $program in
dpkg-query) printf 'install ok installed' ;;
ctest)
    preset=""
    while [ \$# -gt 0 ]; do [ "\$1" = --preset ] && preset=\$2; shift; done
    if [[ " \${QBV_TEST_MATCHING_PRESETS:-} " == *" \$preset "* ]]; then
        echo "100% tests passed, 0 tests failed out of 2"
    else
        echo "No tests were found!!!"
    fi ;;
esac
exit 0
EOF
    chmod +x "$stand_in"
done

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Everything in the scratch tree but the scripts: what a run left behind.
left_behind() { (cd "$root" && find . -path ./scripts -prune -o -print | sort); }
before=$(left_behind)

# run SCRIPT ARGUMENTS...: the script from the copy, in a clean environment,
# its streams in $out and $err, its status in $code.
run() {
    env -u QBV_WINEPREFIX -u QBV_BUILD_ROOT -u QBV_SCRATCH_PARENT -u WINEPREFIX HOME="$scratch/home" \
        PATH="${stand_ins:-$scratch/bin-git:$scratch/bin}:$PATH" "$root/scripts/$1" "${@:2}" </dev/null >"$scratch/out" 2>"$scratch/err"
    code=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}

# expect_nothing_done WHAT: no stand-in was called, nothing was made.
expect_nothing_done() {
    if [ -s "$calls" ]; then
        fail "$1 ran: $(tr '\n' ';' <"$calls")"
        : >"$calls"
    fi
    local now
    now=$(left_behind)
    if [ "$now" != "$before" ]; then
        fail "$1 made: $(comm -13 <(echo "$before") <(echo "$now") | tr '\n' ' ')"
        (cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name scripts -exec rm -rf {} +)
    fi
}

scripts=(release format install-deps wine-server test check-wine-servers capture bench fuzz mutate
    hostile-images stress-wine wine-run)
for script in "${scripts[@]}"; do
    for help in --help -h; do
        run "$script" "$help"
        [ "$code" -eq 0 ] || fail "scripts/$script $help: exit $code, not 0 (stderr: $err)"
        [ -n "$out" ] || fail "scripts/$script $help: nothing on standard output"
        [ -z "$err" ] || fail "scripts/$script $help: wrote on standard error: $err"
        expect_nothing_done "scripts/$script $help"
    done
done
# After a build of any preset, the scripts' help gives the programs' own
# (stand-ins here, in build/native as scripts/test's build leaves them).
mkdir -p "$root/build/native"
for program in qbv-capture qbv-bench qbv-bench-tool; do
    printf '#!/bin/sh\necho "usage: %s, as built"\n' "$program" >"$root/build/native/$program"
    chmod +x "$root/build/native/$program"
done
for case in "capture:qbv-capture" "bench:qbv-bench qbv-bench-tool"; do
    script=${case%%:*}
    run "$script" --help
    for program in ${case#*:}; do
        grep -qxF "usage: $program, as built" <<<"$out" || fail "scripts/$script --help does not give $program's: $out"
    done
done
rm -rf "$root/build"
expect_nothing_done "scripts/capture and scripts/bench --help after a build"

# Every script of the folder is in the list above.
for file in "$source_root"/scripts/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    [[ " ${scripts[*]} " == *" $name "* ]] || fail "scripts/$name is not tried"
done

# A bad command line: a usage line on standard error, exit 2, nothing on
# standard output. (capture and bench judge what their programs' parsers
# would refuse, an unknown option or a missing value, before they build;
# wine-run's arguments are a Windows program's.)
bad_cases=(
    "capture --no-such-option"
    "capture photo.png --out"
    "capture photo.png -o"
    "capture photo.png --no-pictures=yes"
    "capture photo.png -qv"
    "bench --no-such-option"
    "bench --repetitions"
    "bench --quick=1"
    "release --no-such-option"
    "release --check --check"
    "format --no-such-option"
    "format --check extra"
    "install-deps --no-such-option"
    "wine-server"
    "wine-server restart"
    "test --no-such-option"
    "test -R"
    "check-wine-servers --no-such-option"
    "fuzz --no-such-option"
    "fuzz --seconds"
    "fuzz --seconds soon"
    "mutate --no-such-option"
    "hostile-images --no-such-option"
    "hostile-images --no-build extra"
    "stress-wine --no-such-option"
    "wine-run"
)
for case in "${bad_cases[@]}"; do
    read -r -a words <<<"$case"
    run "${words[@]}"
    [ "$code" -eq 2 ] || fail "scripts/$case: exit $code, not 2"
    [[ $err == *usage:* || $err == *--help* ]] || fail "scripts/$case: no usage on standard error: $err"
    [ -z "$out" ] || fail "scripts/$case: wrote on standard output: $out"
    expect_nothing_done "scripts/$case"
done

# A command line that capture and bench take goes on to their build (the
# stand-in cmake notes it): the forms of an option's value, "-" and what
# follows "--", which are operands.
good_cases=(
    "capture - --out=/tmp/x -oDIR --mask m.png --native -- --no-such-option"
    "bench --quick --repetitions=3 --large no"
)
for case in "${good_cases[@]}"; do
    read -r -a words <<<"$case"
    run "${words[@]}"
    [[ $err != *usage:* ]] || fail "scripts/$case: refused: $err"
    grep -q '^cmake ' "$calls" || fail "scripts/$case: did not go on to build: $out $err"
    : >"$calls"
    (cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name scripts -exec rm -rf {} +)
done

# scripts/test's verdict on a filter, with a stand-in Wine server (the
# stand-in cmake builds nothing, the stand-in ctest finds tests only in the
# presets QBV_TEST_MATCHING_PRESETS names).
cat >"$root/scripts/wine-server" <<EOF
#!/usr/bin/env bash
echo "wine-server \$*" >>"$calls"
case \$1 in start) echo started ;; status) exit 1 ;; esac
exit 0
EOF
# matching presets | arguments | exit | a line of the output
test_cases=(
    "|-R no_such_test|1|scripts/test: no test of any preset (native windows windows-clang) matches -R no_such_test"
    "native|-R native_only|0|2 passed, 0 failed"
    "native windows windows-clang|-R everywhere|0|6 passed, 0 failed"
    "native windows windows-clang||0|6 passed, 0 failed"
)
for case in "${test_cases[@]}"; do
    IFS='|' read -r matching arguments expected line <<<"$case"
    read -r -a words <<<"$arguments"
    QBV_TEST_MATCHING_PRESETS=$matching run test "${words[@]}"
    [ "$code" -eq "$expected" ] || fail "scripts/test $arguments (tests in: $matching): exit $code, not $expected"
    grep -qxF -- "$line" <<<"$out" || fail "scripts/test $arguments (tests in: $matching): no line '$line' in: $out"
    grep -q '^apt' "$calls" && fail "scripts/test $arguments installed: $(grep '^apt' "$calls")"
    : >"$calls"
done

# scripts/release judges tracked files only: an untracked one is named in a
# note and the check goes on to its clones (the stand-in cmake is the first
# step of their build); a changed tracked file stops it before any clone.
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost GIT_COMMITTER_NAME=test \
    GIT_COMMITTER_EMAIL=test@localhost GIT_CONFIG_GLOBAL=/dev/null
printf 'build/\n' >"$root/.gitignore"
git -C "$root" init --quiet && git -C "$root" add .gitignore scripts && git -C "$root" commit --quiet -m scripts || exit 1
echo notes >"$root/notes.txt"
stand_ins="$scratch/bin" run release --check
grep -qxF "note: 1 untracked file(s), not part of the package: notes.txt " <<<"$out" ||
    fail "scripts/release --check with an untracked file: no note naming it in: $out"
[[ $err != *"uncommitted changes"* ]] || fail "scripts/release --check took an untracked file for a change: $err"
grep -q '^cmake ' "$calls" || fail "scripts/release --check with an untracked file did not go on to build: $out $err"
: >"$calls"
echo "# changed" >>"$root/scripts/wine-run"
stand_ins="$scratch/bin" run release --check
[ "$code" -eq 1 ] || fail "scripts/release --check with a changed tracked file: exit $code, not 1"
[[ $err == *"the working tree has uncommitted changes"*"commit or stash them first"* ]] ||
    fail "scripts/release --check with a changed tracked file: no refusal in: $err"
grep -q '^cmake ' "$calls" && fail "scripts/release --check built with a changed tracked file"
: >"$calls"

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "every script answered at once"
