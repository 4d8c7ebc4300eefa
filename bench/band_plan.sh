#!/usr/bin/env bash
# A whole band plan in one pass, timed: a generated 2.4 MS/s cu8 airband capture
# (bench/make_airband.py, SECONDS_OF_INPUT 15 by default, in /tmp: 240 channels of the 8.33 kHz
# raster, AM stations on every twentieth, each on for 4 s of every 6 s), 16 kHz audio:
#   one-channel     one AM channel of 8.33 kHz (--offset), the single tuned run
#   one-squelch     the same channel with --squelch auto --split (--channel)
#   band-240        all 240 channels in one pass (--channel-grid: the filter bank)
#   band-squelch    the same with --squelch auto --split (quiet channels skip their audio)
#   gr-pfb          GNU Radio's polyphase channelizer doing the 240 channels
#                   (bench/gnuradio_band_plan.py; where GNU Radio is installed, GNURADIO=0: not)
# Each case RUNS times (3); printed: the median wall seconds, the ratio to the one-channel case
# with the same options, the peak resident set (/usr/bin/time -v), the CPU seconds (user +
# system). Then the neighbour check on band-240's files: for each station, its tone's level in
# its own file against the same frequency in the two neighbouring channels' files.
# Usage: bench/band_plan.sh [path/to/quarnel-cli]
set -euo pipefail
cli=${1:-build/quarnel-cli}
runs=${RUNS:-3}
seconds=${SECONDS_OF_INPUT:-15}
here=$(cd "$(dirname "$0")" && pwd)
work=${TMPDIR:-/tmp}/quarnel-band-plan
mkdir -p "$work"
input=$work/airband_${seconds}s.cu8
[ -f "$input" ] || /usr/bin/python3 "$here/make_airband.py" "$input" "$seconds"
cat "$input" > /dev/null
common="--input-kind cu8 --rate 2400000 -q --mode am --audio-rate 16000"
grid="-1M:8.333333k:240:am:8.33k"
station=-958.333k # channel 5, a station

. "$(dirname "$0")/timing.sh"
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; sync; }

one_channel() { fresh; timed "$cli" "$input" $common --offset $station --bandwidth 8.33k \
                                 -o "$work/out/one.wav"; }
one_squelch() { fresh; timed "$cli" "$input" $common --channel $station:am:8.33k \
                                 --squelch auto --split -O "$work/out"; }
band_240() { fresh; timed "$cli" "$input" $common --channel-grid $grid -O "$work/out"; }
band_squelch() { fresh; timed "$cli" "$input" $common --channel-grid $grid --squelch auto \
                                  --split -O "$work/out"; }
gr_pfb() { fresh; timed /usr/bin/python3 "$here/gnuradio_band_plan.py" "$input" "$work/out"; }

declare -A base
row() { # case base-case
    local case=$1 results=() wall rss cpu
    for _ in $(seq "$runs"); do
        results+=("$($case)")
    done
    wall=$(printf '%s\n' "${results[@]}" | awk '{print $1}' | median)
    rss=$(printf '%s\n' "${results[@]}" | awk '{print $2}' | median)
    cpu=$(printf '%s\n' "${results[@]}" | awk '{print $3}' | median)
    base[$case]=$wall
    printf '%-13s %9.2f %8.2f %10.1f %8.2f\n' "${case//_/-}" "$wall" \
        "$(echo "$wall / ${base[$2]}" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$cpu"
}

printf '%-13s %9s %8s %10s %8s\n' case wall_s ratio peak_MiB cpu_s
row one_channel one_channel
row one_squelch one_squelch
row band_squelch one_squelch
if [ "${GNURADIO:-1}" != 0 ] && /usr/bin/python3 -c 'import gnuradio' 2>/dev/null; then
    row gr_pfb one_channel
fi
row band_240 one_channel # last: its files stay for the neighbour check

/usr/bin/python3 - "$work/out" <<'PY'
import glob, os, sys
import numpy as np

folder = sys.argv[1]
step = 8333.333
stations = list(range(5, 240, 20))

def samples(path):
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        size = int.from_bytes(data[at + 4:at + 8], "little")
        if data[at:at + 4] == b"data":
            return np.frombuffer(data[at + 8:at + 8 + size], "<i2").astype(float)
        at += 8 + size + (size & 1)

def channel_file(n):
    text = f"{(-1_000_000 + n * step) / 1e3:+.3f}kHz"
    found = glob.glob(os.path.join(folder, f"*_{text}_AM.wav"))
    return found[0]

def level_db(x, hz, rate=16000):
    """The tone's level (five bins) and the noise's there (five times the median bin near it)."""
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    k = int(round(hz * len(x) / rate))
    floor = 5 * np.median(spectrum[k - 200:k + 200])
    return (10 * np.log10(spectrum[k - 2:k + 3].sum() + 1e-30),
            10 * np.log10(floor + 1e-30), spectrum)

worst, own_ok, in_noise, pairs = 1e9, 0, 0, 0
for i, n in enumerate(stations):
    tone = 400.0 + 150.0 * i
    x = samples(channel_file(n))
    own, _, spectrum = level_db(x, tone)
    if abs(np.argmax(spectrum[100:]) + 100 - tone * len(x) / 16000) <= 2:
        own_ok += 1
    for m in (n - 1, n + 1):
        leak, floor, _ = level_db(samples(channel_file(m)), tone)
        worst = min(worst, own - leak)
        pairs += 1
        in_noise += leak < floor + 6
print(f"neighbours: {len(stations)} stations, each tone strongest in its own file: "
      f"{own_ok}/{len(stations)}; smallest distance to a neighbour's file: {worst:.1f} dB "
      f"({in_noise} of {pairs} neighbours show no tone above their own noise there: "
      f"the distance is then the noise's, a lower bound)")
PY
rm -rf "$work/out"
