#!/usr/bin/env bash
# The squelch against recordings of known truth (bench/detector_recordings.cpp) and the real ISM
# recording. For each case the channel run's report (--squelch auto --report) is set against
# the truth, per transmission of the truth:
#   found    exactly one transmission overlaps it, and that one overlaps no other
#   merged   its transmission overlaps other true transmissions too
#   missed   no transmission overlaps it
#   false    transmissions that overlap no true one
# and, over the found ones, the median and largest start and end error (ms) and SNR error (dB:
# the report's snrDb against the true SNR in the channel bandwidth). The ISM recording has no
# truth: its line counts the transmissions per channel (433.812, 433.925, 433.992 MHz; by eye
# its waterfall shows 7 bursts in each, 1.05 s long).
# Usage: bench/detector.sh [path/to/quarnel-cli]   (WORK=/tmp/quarnel-detector by default)
set -euo pipefail
cli=${1:-build/quarnel-cli}
here=$(cd "$(dirname "$0")" && pwd)
work=${WORK:-${TMPDIR:-/tmp}/quarnel-detector}
ism=${ISM:-$here/../../shared/testdata/rtl433_g001_433.92M_250k.cu8}
mkdir -p "$work"
generator=$work/detector_recordings
if [ ! -x "$generator" ] || [ "$here/detector_recordings.cpp" -nt "$generator" ]; then
    g++ -O2 -std=c++20 "$here/detector_recordings.cpp" -o "$generator"
fi

score() { # case report truth
    python3 - "$@" <<'PY'
import json, sys, statistics
name, report_path, truth_path = sys.argv[1:4]
truth = []
with open(truth_path) as f:
    for line in f:
        if line.startswith('#'):
            continue
        ch, start, end, snr = line.split()
        truth.append((int(ch) + 1, float(start), float(end), float(snr)))
found_tx = [(t['channel'], t['startSeconds'], t['startSeconds'] + t['durationSeconds'],
             t.get('snrDb')) for t in json.load(open(report_path))['transmissions']]
def overlaps(a, b):
    return a[0] == b[0] and a[1] < b[2] and b[1] < a[2]
found = merged = missed = 0
start_err, end_err, snr_err = [], [], []
for t in truth:
    hits = [x for x in found_tx if overlaps(t, x)]
    if not hits:
        missed += 1
    elif len(hits) == 1 and sum(overlaps(u, hits[0]) for u in truth) == 1:
        found += 1
        x = hits[0]
        start_err.append(abs(x[1] - t[1]) * 1000)
        end_err.append(abs(x[2] - t[2]) * 1000)
        if x[3] is not None:
            snr_err.append(abs(x[3] - t[3]))
    else:
        merged += 1
false = sum(1 for x in found_tx if not any(overlaps(t, x) for t in truth))
def both(values, digits):
    if not values:
        return '-'
    return f"{statistics.median(values):.{digits}f} / {max(values):.{digits}f}"
print(f"| {name} | {len(truth)} | {found} | {missed} | {merged} | {false} | "
      f"{both(start_err, 1)} | {both(end_err, 1)} | {both(snr_err, 1)} |")
PY
}

run_case() { # case cli-options...
    local name=$1; shift
    local wav=$work/$name.wav truth=$work/$name.truth
    if [ ! -f "$wav" ] || [ "$generator" -nt "$wav" ]; then
        "$generator" "$name" "$wav" "$truth"
    fi
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$cli" "$wav" -q --squelch auto --report "$work/$name.json" -O "$work/out" "$@" >/dev/null
    score "$name" "$work/$name.json" "$truth"
}

echo "| case | true | found | missed | merged | false | start error ms (median / max) | end error ms | SNR error dB |"
echo "|---|---|---|---|---|---|---|---|---|"
bursts=(--channel -100k:am:10k --channel +0:am:10k --channel +70k:am:10k)
run_case bursts "${bursts[@]}" --hang 0.03 --min-length 0.005
run_case weak "${bursts[@]}" --hang 0.03 --min-length 0.005
run_case short "${bursts[@]}" --hang 0.005 --min-length 0.004
run_case voice --channel +10k:am:10k
run_case carrier --channel -10k:am:10k --channel +10k:am:10k
run_case noise --channel +10k:am:10k

if [ -f "$ism" ]; then
    rm -rf "$work/out"; mkdir -p "$work/out"
    for options in "" "--hang 0.03 --min-length 0.01" "--hang 0.03 --min-length 0.01 --squelch-margin 4"; do
        # shellcheck disable=SC2086
        "$cli" "$ism" -q --input-kind cu8 --rate 250000 --centre 433.92M --mode am \
            --channel 433.812M:am:20k --channel 433.925M:am:50k --channel 433.992M:am:5k \
            --squelch auto $options --report "$work/ism.json" -O "$work/out" >/dev/null
        python3 - "$work/ism.json" "${options:-defaults}" <<'PY'
import json, sys
tx = json.load(open(sys.argv[1]))['transmissions']
counts = [sum(1 for t in tx if t['channel'] == c) for c in (1, 2, 3)]
snrs = [t.get('snrDb') for t in tx]
low = min(s for s in snrs if s is not None) if any(s is not None for s in snrs) else None
print(f"ISM recording ({sys.argv[2]}): transmissions per channel {counts}, "
      f"lowest SNR {low if low is None else round(low, 1)} dB")
PY
        rm -rf "$work/out"; mkdir -p "$work/out"
    done
fi
