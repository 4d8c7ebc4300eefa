#!/usr/bin/env bash
# Drives the bash completion of quarnel-cli as bash would on a Tab press, once in a plain
# shell and once with the bash-completion package loaded (where present), against the real
# program and against a stand-in whose help lists options the program does not have yet, so
# that options are seen to come from the help rather than from a list in the script.
# Usage: completion_test.sh QUARNEL_CLI COMPLETION_SCRIPT
set -uo pipefail
cli=$(realpath "$1")
script=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin" "$work/files"
ln -s "$cli" "$work/bin/quarnel-cli"
touch "$work/files/sample_iq.wav" "$work/files/second.wav"
# A later program's help: more options, a set shown with mapped values, a short option alone.
cat >"$work/bin/stand-in" <<'HELP'
#!/bin/sh
cat <<'TEXT'
Usage: stand-in [OPTIONS] INPUT...

Options:
  -h,--help                   Print this help message and exit
  --input-kind TEXT:{auto,cu8,cs8,cs16,cf32,sigmf,wav}=auto
                              kind of input
  --deemphasis TEXT:{none->0,50->50,75->75}=none
                              FM de-emphasis in microseconds
  -j,--jobs UINT=1            files converted at once
  -y                          overwrite without asking
  --report TEXT               JSON report of the batch
TEXT
HELP
chmod +x "$work/bin/stand-in"

failures=0

# check MODE EXPECTED WORD... : completes the last WORD of "quarnel-cli WORD..." (the first
# word "@" runs the stand-in) and compares the sorted candidates with EXPECTED.
check() {
    local mode=$1 expected=$2
    shift 2
    local program=quarnel-cli
    if [[ $1 == @ ]]; then
        program=stand-in
        shift
    fi
    local got
    got=$(cd "$work/files" && PATH="$work/bin:$PATH" bash --norc --noprofile -c '
        mode=$1 program=$2 script=$3
        shift 3
        if [[ $mode == full ]]; then
            source /usr/share/bash-completion/bash_completion
        fi
        source "$script"
        COMP_WORDS=("$program" "$@")
        COMP_CWORD=$#
        # The command line as typed: words joined by blanks, except around "=".
        COMP_LINE=$program
        previous=$program
        for word in "$@"; do
            if [[ $word == = || $previous == = ]]; then COMP_LINE+=$word; else COMP_LINE+=" $word"; fi
            previous=$word
        done
        COMP_POINT=${#COMP_LINE}
        _quarnel_cli "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd" "
    ' bash "$mode" "$program" "$script" "$@")
    if [[ $got != "$expected" ]]; then
        echo "FAIL ($mode) $program $*: expected [$expected], got [$got]"
        failures=$((failures + 1))
    fi
}

all_options=$("$cli" --help | grep -oE '^ {1,4}-[^ ]+' | tr ',' '\n' | tr -d " " | LC_ALL=C sort | paste -sd' ')

modes=(plain)
[[ -f /usr/share/bash-completion/bash_completion ]] && modes+=(full)
for mode in "${modes[@]}"; do
    check "$mode" "$all_options" -
    check "$mode" "--mode" --mo
    check "$mode" "--format" -q --fo
    check "$mode" "am fm lsb real real-inv usb" --mode ""
    check "$mode" "real real-inv" --mode re
    check "$mode" "14400 1600" --filter 1
    check "$mode" "1 2 4 6" --decimation ""
    check "$mode" "cf32 complex16s cs16 cs8 cu8" --input-kind c
    check "$mode" "fm" --mode = f
    check "$mode" "48000" --rate ""
    check "$mode" "1" --gain ""
    check "$mode" "sample_iq.wav second.wav" -o ""
    check "$mode" "sample_iq.wav" --am-hp sa
    check "$mode" "sample_iq.wav" --mode fm sa

    check "$mode" "--deemphasis --help --input-kind --jobs --report -h -j -y" @ -
    check "$mode" "cf32 cs16 cs8 cu8" @ --input-kind c
    check "$mode" "50 75 none" @ --deemphasis ""
    check "$mode" "1" @ -j ""
    check "$mode" "sample_iq.wav" @ -y sa
    check "$mode" "second.wav" @ --report se
done

if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases passed (${modes[*]})"
