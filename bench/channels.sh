#!/usr/bin/env bash
# Many channels in one pass, timed: a cu8 recording at 2.4 MS/s (SECONDS_OF_INPUT, 20 s by
# default, random bytes: the work does not depend on the content) in /tmp, and
#   one-channel   one tuned AM channel of 8.33 kHz (--offset), today's single run
#   ten-in-one    ten AM channels of 8.33 kHz, 25 kHz apart, in one pass (--channel-grid), the
#                 default: one shared first decimation, each channel lined up with its single run
#   ten-exact     the same with --exact: each channel from the full rate, byte for byte its
#                 single run
#   ten-runs      the same ten channels as ten single runs, one after another (summed)
# Each case is run RUNS times (3); printed: the median wall seconds, the ratio to one-channel,
# the peak resident set (/usr/bin/time -v) and the CPU seconds (user + system). On a busy
# machine the wall time also counts waiting for a core; the CPU seconds are the steadier guide.
# Usage: bench/channels.sh [path/to/quarnel-cli]
set -euo pipefail
cli=${1:-build/quarnel-cli}
runs=${RUNS:-3}
seconds=${SECONDS_OF_INPUT:-20}
work=${TMPDIR:-/tmp}/quarnel-channels
mkdir -p "$work"
input=$work/input_${seconds}s.cu8
if [ ! -f "$input" ]; then
    python3 - "$input" "$seconds" <<'PY'
import random, sys
path, seconds = sys.argv[1], int(sys.argv[2])
random.seed(1)
chunk = bytes(random.getrandbits(8) for _ in range(1 << 20))
left = 2 * 2400000 * seconds
with open(path, "wb") as f:
    while left > 0:
        n = min(left, len(chunk))
        f.write(chunk[:n])
        left -= n
PY
fi
cat "$input" > /dev/null
common="--input-kind cu8 --rate 2400000 -q"

. "$(dirname "$0")/timing.sh"

one_channel() {
    rm -f "$work/one.wav"; sync
    timed "$cli" "$input" $common --mode am --offset 12.5k --bandwidth 8.33k -o "$work/one.wav"
}
ten_in_one() {
    rm -rf "$work/ten"; mkdir -p "$work/ten"; sync
    timed "$cli" "$input" $common --mode am --channel-grid -112.5k:25k:10:am:8.33k -O "$work/ten"
}
ten_exact() {
    rm -rf "$work/ten"; mkdir -p "$work/ten"; sync
    timed "$cli" "$input" $common --mode am --channel-grid -112.5k:25k:10:am:8.33k \
        --exact -O "$work/ten"
}
ten_runs() {
    local wall=0 rss=0 cpu=0
    for k in $(seq 0 9); do
        rm -f "$work/run$k.wav"; sync
        read -r w r c < <(timed "$cli" "$input" $common --mode am \
            --offset $(( -112500 + 25000 * k )) --bandwidth 8.33k -o "$work/run$k.wav")
        wall=$(echo "$wall + $w" | bc); cpu=$(echo "$cpu + $c" | bc)
        [ "$r" -gt "$rss" ] && rss=$r
    done
    echo "$wall $rss $cpu"
}

# Runs the case RUNS times and prints its row: the medians, the wall time as a multiple of the
# first row's.
base=""
row() { # case
    local case=$1 results=() wall rss cpu
    for _ in $(seq "$runs"); do
        results+=("$($case)")
    done
    wall=$(printf '%s\n' "${results[@]}" | awk '{print $1}' | median)
    rss=$(printf '%s\n' "${results[@]}" | awk '{print $2}' | median)
    cpu=$(printf '%s\n' "${results[@]}" | awk '{print $3}' | median)
    [ -z "$base" ] && base=$wall
    printf '%-12s %9.2f %8.2f %10.1f %8.2f\n' "${case//_/-}" "$wall" \
        "$(echo "$wall / $base" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$cpu"
}

printf '%-12s %9s %8s %10s %8s\n' case wall_s ratio peak_MiB cpu_s
for case in one_channel ten_in_one ten_exact ten_runs; do
    row "$case"
done
# The peers, where GNU Radio is installed (Debian gnuradio; GNURADIO=0 leaves them out), in the
# same table: the same ten channels to ten WAV files at 48 kHz by bench/gnuradio_channels.py
#   gr-pfb       the polyphase channelizer (96 channels of 25 kHz after a turn by 12.5 kHz)
#   gr-xlating   ten frequency-translating FIR filters, each with its channel filter
gr_case() { # arrangement
    rm -rf "$work/gr"; mkdir -p "$work/gr"; sync
    timed /usr/bin/python3 "$(dirname "$0")/gnuradio_channels.py" "$1" "$input" "$work/gr"
}
gr_pfb() { gr_case pfb; }
gr_xlating() { gr_case xlating; }
if [ "${GNURADIO:-1}" != 0 ] && /usr/bin/python3 -c 'import gnuradio' 2>/dev/null; then
    for case in gr_pfb gr_xlating; do
        row "$case"
    done
    rm -rf "$work/gr"
fi
