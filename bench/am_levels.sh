#!/usr/bin/env bash
# Levels of tuned AM at gain 1: clipped samples and peak (dBFS) of keyed carriers and fully
# modulated tones, made here, and of the keyed carriers in the real recordings of TESTDATA;
# with two builds side by side (before and after a change of the level).
# Usage: bench/am_levels.sh CLI [CLI2]   (TESTDATA=dir, default ../shared/testdata; WORK=dir)
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 CLI [CLI2]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
testdata=${TESTDATA-$here/../../shared/testdata}
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/quarnel-am-levels.XXXXXX")}
mkdir -p "$work"

# 0.5 s at 250 kS/s, carrier at +17 kHz, as 32-bit float I/Q: a carrier at full scale keyed with
# hard edges (bursts of 30 ms, gaps of 80 and 3 ms, bits of 0.5 and 1 ms), the same carrier
# clipped in I and Q (square I and Q), a fully modulated full-scale 1 kHz tone, and voice-like
# modulation (a -6 dBFS carrier, 20 % at 440 Hz and 10 % at 1300 Hz).
python3 - "$work" <<'PY'
import math, struct, sys
out = sys.argv[1]
rate, offset, frames = 250000, 17000.0, 125000
pattern = [30, 80, 30, 3, 10, 40, 0.5, 0.5, 0.5, 0.5, 1, 1, 0.5, 2, 1, 0.5, 5, 20]
def keyed_on(t):
    ms = math.fmod(t * 1000.0, 225.0)
    on = True
    for stretch in pattern:
        if ms < stretch:
            return on
        ms -= stretch
        on = not on
    return on
def envelope(kind, t):
    if kind in ("keyed", "keyed-clipped"):
        return 1.0 if keyed_on(t) else 0.0
    if kind == "fully-modulated":
        return 0.5 * (1 + math.cos(2 * math.pi * 1000 * t))
    return 0.5 * (1 + 0.2 * math.cos(2 * math.pi * 440 * t) + 0.1 * math.cos(2 * math.pi * 1300 * t))
for kind in ("keyed", "keyed-clipped", "fully-modulated", "voice"):
    data = bytearray()
    for n in range(frames):
        t = n / rate
        e = envelope(kind, t)
        i, q = e * math.cos(2 * math.pi * offset * t), e * math.sin(2 * math.pi * offset * t)
        if kind == "keyed-clipped" and e > 0:
            i, q = math.copysign(1.0, i), math.copysign(1.0, q)
        data += struct.pack("<ff", i, q)
    open(f"{out}/{kind}.cf32", "wb").write(bytes(data))
PY

# Clipped samples, peak and RMS of a 16-bit WAV's data chunk.
measure() {
    python3 - "$1" <<'PY'
import array, math, struct, sys
b = open(sys.argv[1], "rb").read()
pos, data = 12, b""
while pos + 8 <= len(b):
    size = struct.unpack("<I", b[pos + 4:pos + 8])[0]
    if b[pos:pos + 4] == b"data":
        data = b[pos + 8:pos + 8 + size]
        break
    pos += 8 + size + (size & 1)
a = array.array("h")
a.frombytes(data[:len(data) // 2 * 2])
clipped = sum(1 for v in a if v in (32767, -32768))
peak = max(abs(v) for v in a)
rms = math.sqrt(sum(v * v for v in a) / len(a))
db = lambda x: 20 * math.log10(x / 32768) if x else float("-inf")
print(f"{clipped:6d} ({100 * clipped / len(a):5.2f} %) {db(peak):7.2f} {db(rms):7.2f}")
PY
}

row() { # name, input and options
    local name=$1 input=$2
    shift 2
    printf '%-34s' "$name"
    local k=0
    for cli in "${clis[@]}"; do
        k=$((k + 1))
        rm -rf "$work/out$k" && mkdir -p "$work/out$k"
        "$cli" -q "$input" "$@" -O "$work/out$k" >/dev/null 2>&1 || true
        local file
        file=$(find "$work/out$k" -name '*.wav' | head -1)
        printf ' | %s' "$( [ -n "$file" ] && measure "$file" || echo "no output")"
    done
    echo
}

clis=("$@")
printf '%-34s' "case"
for cli in "${clis[@]}"; do printf ' | %-31s' "$cli"; done
echo
printf '%-34s' ""
for cli in "${clis[@]}"; do printf ' | %-31s' "clipped (share) peak dBFS  RMS"; done
echo
for kind in keyed keyed-clipped fully-modulated voice; do
    for bw in 5k 10k 50k; do
        row "$kind $bw" "$work/$kind.cf32" --input-kind cf32 --rate 250k --mode am --offset 17k \
            --bandwidth "$bw"
    done
done
if [ -n "$testdata" ] && [ -f "$testdata/ook_overshoot.complex16s" ]; then
    for bw in 10k 50k; do
        row "ook_overshoot +17k $bw" "$testdata/ook_overshoot.complex16s" --input-kind cs8 \
            --rate 1M --channel "+17k:am:$bw"
    done
    for ch in 433.812M:am:20k 433.925M:am:50k 433.992M:am:5k; do
        row "rtl433 $ch" "$testdata/rtl433_g001_433.92M_250k.cu8" --input-kind cu8 --channel "$ch"
    done
fi
