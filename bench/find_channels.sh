#!/usr/bin/env bash
# The channel finder's pass against drawing the waterfall of the same file (both read the file
# once): for each recording in /tmp
#   ism-60s     the 433.92 MHz ISM capture of the test recordings (1.05 s of 250 kS/s cu8) 57 times
#               over, 60 s (its content repeated: the finder sees its three senders and spurs)
#   random-20s  20 s of random cu8 bytes at 2.4 MS/s (as bench/channels.sh; the work does not
#               depend on the content)
# the cases
#   waterfall   --waterfall x.png (the picture only)
#   find        --find-channels x.txt (the list only)
#   both        --find-channels x.txt --waterfall x.png (both from one pass)
# are run RUNS times (3); printed: the median wall seconds, the peak resident set and the CPU
# seconds (user + system), and the finder's CPU seconds over the waterfall's.
# Usage: bench/find_channels.sh [path/to/quarnel-cli] [path/to/rtl433_g001_433.92M_250k.cu8]
set -euo pipefail
cli=${1:-build/quarnel-cli}
ism=${2:-../shared/testdata/rtl433_g001_433.92M_250k.cu8}
runs=${RUNS:-3}
work=${TMPDIR:-/tmp}/quarnel-find-channels
mkdir -p "$work"

ism60=$work/ism_433.92M_250k.cu8
if [ ! -f "$ism60" ]; then
    for _ in $(seq 57); do cat "$ism"; done > "$ism60"
fi
random20=$work/random_2.4M.cu8
if [ ! -f "$random20" ]; then
    head -c $(( 2 * 2400000 * 20 )) /dev/urandom > "$random20"
fi

. "$(dirname "$0")/timing.sh"
run_case() { # input extra-args case
    local input=$1 extra=$2 case=$3
    rm -f "$work/x.png" "$work/x.txt"
    case $case in
    waterfall) timed "$cli" "$input" $extra -q --waterfall "$work/x.png" ;;
    find) timed "$cli" "$input" $extra -q --find-channels "$work/x.txt" ;;
    both) timed "$cli" "$input" $extra -q --find-channels "$work/x.txt" --waterfall "$work/x.png" ;;
    esac
}

echo "| recording | case | wall s | peak MiB | CPU s | CPU / waterfall's |"
echo "|---|---|---:|---:|---:|---:|"
for recording in ism-60s random-20s; do
    if [ "$recording" = ism-60s ]; then input=$ism60; extra=""; else
        input=$random20; extra="--input-kind cu8 --rate 2400000"; fi
    cat "$input" > /dev/null
    base=""
    for case in waterfall find both; do
        walls=(); rsss=(); cpus=()
        for _ in $(seq "$runs"); do
            read -r w r c < <(run_case "$input" "$extra" "$case")
            walls+=("$w"); rsss+=("$r"); cpus+=("$c")
        done
        wall=$(printf '%s\n' "${walls[@]}" | median)
        rss=$(printf '%s\n' "${rsss[@]}" | median)
        cpu=$(printf '%s\n' "${cpus[@]}" | median)
        [ -z "$base" ] && base=$cpu
        printf '| %s | %s | %s | %.1f | %s | %.2f |\n' "$recording" "$case" "$wall" \
            "$(echo "$rss / 1024" | bc -l)" "$cpu" "$(echo "$cpu / $base" | bc -l)"
    done
done
