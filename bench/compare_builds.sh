#!/usr/bin/env bash
# Byte comparison of two builds: makes a table of recordings of our own (every input kind the
# command line reads, a few blocks long so that whole blocks go to both cores), converts each
# in every mode and setting below with both builds, and compares the outputs with cmp (and
# the exit codes). With the real recordings of TESTDATA (default ../shared/testdata beside the
# checkout, when it is there) each is also converted in every mode.
# A case whose options the first build does not know is shown as "n/a" and not counted.
# Usage: bench/compare_builds.sh BEFORE/quarnel-cli AFTER/quarnel-cli
#   (WORK=dir keeps the files there; TESTDATA=dir or TESTDATA= to leave the real ones out)
# Exit status: 0 when every compared case is the same, 1 when one differs.
set -uo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 BEFORE/quarnel-cli AFTER/quarnel-cli" >&2
    exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
testdata=${TESTDATA-$here/../../shared/testdata}
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/quarnel-compare.XXXXXX")}
mkdir -p "$work/in"

# The recordings: 300000 frames at 250 kS/s (about 9.5 blocks): an AM carrier at +30 kHz, a
# narrow FM carrier at -50 kHz, a broadcast-like FM carrier at +80 kHz, two tones for the
# sidebands, and noise; written in every layout from the same values.
python3 - "$work/in" <<'PY'
import math, random, struct, sys, json
out = sys.argv[1]
rate, frames = 250000, 300000
random.seed(7)
two_pi = 2 * math.pi
i16, q16 = [], []
fm_phase = wide_phase = 0.0
for n in range(frames):
    t = n / rate
    am = 0.2 * (1 + 0.5 * math.sin(two_pi * 400 * t))
    fm_phase += two_pi * (-50000 + 2500 * math.sin(two_pi * 1000 * t)) / rate
    wide_phase += two_pi * (80000 + 40000 * math.sin(two_pi * 700 * t)) / rate
    re = (am * math.cos(two_pi * 30000 * t) + 0.2 * math.cos(fm_phase)
          + 0.15 * math.cos(wide_phase) + 0.05 * math.cos(two_pi * 1500 * t)
          + 0.05 * math.cos(two_pi * -2500 * t) + random.gauss(0, 0.01))
    im = (am * math.sin(two_pi * 30000 * t) + 0.2 * math.sin(fm_phase)
          + 0.15 * math.sin(wide_phase) + 0.05 * math.sin(two_pi * 1500 * t)
          + 0.05 * math.sin(two_pi * -2500 * t) + random.gauss(0, 0.01))
    i16.append(max(-32768, min(32767, round(re * 32767))))
    q16.append(max(-32768, min(32767, round(im * 32767))))

def inter(a, b):
    for x, y in zip(a, b):
        yield x
        yield y

pcm16 = struct.pack("<%dh" % (2 * frames), *inter(i16, q16))

def wav(path, fmt_tag, channels, bits, data, extra_chunks=b"", rf64=False):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + extra_chunks
    if rf64:
        ds64 = struct.pack("<QQQI", 0, len(data), len(data) // block, 0)
        body = b"WAVE" + b"ds64" + struct.pack("<I", len(ds64)) + ds64 + body[4:]
        head = b"RF64" + struct.pack("<I", 0xFFFFFFFF)
        size = 0xFFFFFFFF
    else:
        head = b"RIFF" + struct.pack("<I", len(body) + 8 + len(data))
        size = len(data)
    with open(path, "wb") as f:
        f.write(head + body + b"data" + struct.pack("<I", size) + data)

wav(out + "/plain.wav", 1, 2, 16, pcm16)
wav(out + "/junk.wav", 1, 2, 16, pcm16, b"JUNK" + struct.pack("<I", 28) + bytes(28))
wav(out + "/rf64.wav", 1, 2, 16, pcm16, rf64=True)
floats = [v / 32768.0 for v in inter(i16, q16)]
f32 = struct.pack("<%df" % len(floats), *floats)
wav(out + "/float.wav", 3, 2, 32, f32)
pcm24 = b"".join(struct.pack("<i", v << 8)[1:] for v in inter(i16, q16))
wav(out + "/pcm24.wav", 1, 2, 24, pcm24)
quad = struct.pack("<%dh" % (4 * frames),
                   *(v for x, y in zip(i16, q16) for v in (y // 3, x // 5, x, y)))
wav(out + "/quad.wav", 1, 4, 16, quad)
with open(out + "/plain.raw", "wb") as f:
    f.write(pcm16)
s8 = bytes((max(-128, min(127, v >> 8)) & 0xFF) for v in inter(i16, q16))
with open(out + "/plain.complex16s", "wb") as f:
    f.write(s8)
with open(out + "/plain.cs8", "wb") as f:
    f.write(s8)
with open(out + "/plain.cu8", "wb") as f:
    f.write(bytes(max(0, min(255, (v >> 8) + 128)) for v in inter(i16, q16)))
with open(out + "/plain.cs16", "wb") as f:
    f.write(pcm16)
with open(out + "/plain.cf32", "wb") as f:
    f.write(f32)
with open(out + "/rec.sigmf-data", "wb") as f:
    f.write(f32)
meta = {"global": {"core:datatype": "cf32_le", "core:sample_rate": rate, "core:version": "1.0.0"},
        "captures": [{"core:sample_start": 0, "core:frequency": 100000000,
                      "core:datetime": "2025-05-20T11:33:40.200Z"}],
        "annotations": []}
with open(out + "/rec.sigmf-meta", "w") as f:
    json.dump(meta, f)
PY

same=0
differ=0
unknown=0
# One case: NAME INPUT [options...]; the output goes to -o, the rest of the options as given.
compare() {
    local name=$1 input=$2
    shift 2
    local a=$work/before_$name.out b=$work/after_$name.out
    rm -f "$a" "$b"
    "$before" -q -y "$@" "$input" -o "$a" > "$work/before_$name.log" 2>&1
    local rca=$?
    if [ $rca -eq 2 ] && grep -q "not recognized\|was not expected\|The following argument" \
        "$work/before_$name.log"; then
        printf '%-34s n/a (the first build has no such option)\n' "$name"
        unknown=$((unknown + 1))
        return
    fi
    "$after" -q -y "$@" "$input" -o "$b" > "$work/after_$name.log" 2>&1
    local rcb=$?
    if [ $rca -eq $rcb ] && [ $rcb -ne 0 ] && [ ! -e "$a" ] && [ ! -e "$b" ]; then
        printf '%-34s same (refused by both, exit %s: %s)\n' "$name" $rcb \
            "$(head -c 60 "$work/after_$name.log" | head -1)"
        same=$((same + 1))
    elif [ $rca -eq $rcb ] && cmp -s "$a" "$b"; then
        printf '%-34s same (%s bytes, exit %s)\n' "$name" "$(stat -c %s "$b" 2>/dev/null || echo 0)" $rcb
        same=$((same + 1))
    else
        printf '%-34s DIFFERENT (exit %s / %s; %s)\n' "$name" $rca $rcb "$(cmp "$a" "$b" 2>&1 | head -1)"
        differ=$((differ + 1))
    fi
}

in=$work/in
modes=(real real-inv fm am usb lsb)
for mode in "${modes[@]}"; do
    compare "plain-$mode" "$in/plain.wav" --mode "$mode"
done
compare plain-fm-3200-d4 "$in/plain.wav" --mode fm --filter 3200 --decimation 4
compare plain-usb-800 "$in/plain.wav" --mode usb --filter 800
compare plain-am-14400-d6 "$in/plain.wav" --mode am --filter 14400 --decimation 6
compare plain-am-hp "$in/plain.wav" --mode am --am-hp --am-alpha 0.995
compare plain-am-gain4 "$in/plain.wav" --mode am --gain 4
compare plain-real-bin "$in/plain.wav" --mode real --format bin
compare plain-fm-pictures "$in/plain.wav" --mode fm --waterfall "$work/wf.png"
for kind in junk rf64 float pcm24; do
    compare "$kind-fm" "$in/$kind.wav" --mode fm
    compare "$kind-real" "$in/$kind.wav" --mode real
done
compare quad-pair2-fm "$in/quad.wav" --iq-pair 2 --mode fm
compare raw16-real "$in/plain.raw" --input-kind raw16 --rate 250000 --mode real
compare raw16-am "$in/plain.raw" --input-kind raw16 --rate 250000 --mode am
compare complex16s-real "$in/plain.complex16s" --input-kind complex16s --rate 250000 --mode real
compare complex16s-fm "$in/plain.complex16s" --input-kind complex16s --rate 250000 --mode fm
for kind in cs8 cu8 cs16 cf32; do
    compare "$kind-fm" "$in/plain.$kind" --input-kind "$kind" --rate 250000 --mode fm
    compare "$kind-usb" "$in/plain.$kind" --input-kind "$kind" --rate 250000 --mode usb
done
compare sigmf-am "$in/rec.sigmf-meta" --mode am
# Tuned channels.
compare tuned-nfm "$in/plain.wav" --mode fm --offset -50k --bandwidth 12.5k
compare tuned-wfm "$in/plain.wav" --mode fm --offset 60k --bandwidth 80k --deemphasis 75
compare tuned-am-agc "$in/plain.wav" --mode am --offset 30k --agc
compare tuned-usb "$in/plain.wav" --mode usb --offset 1k --audio-rate 24k
compare tuned-freq-sigmf "$in/rec.sigmf-meta" --mode am --freq 100.03M --bandwidth 8k
compare tuned-cu8-nfm "$in/plain.cu8" --input-kind cu8 --rate 250000 --mode fm --offset -50k \
    --bandwidth 12.5k
compare tuned-complex16s "$in/plain.complex16s" --input-kind complex16s --rate 250000 --mode am \
    --offset 30k

# A stream in and out.
stream_case() {
    local a=$work/before_stream.out b=$work/after_stream.out
    "$before" -q --input-kind raw16 --rate 250000 --mode fm - -o - < "$in/plain.raw" > "$a" 2>/dev/null
    "$after" -q --input-kind raw16 --rate 250000 --mode fm - -o - < "$in/plain.raw" > "$b" 2>/dev/null
    if cmp -s "$a" "$b"; then
        printf '%-34s same (%s bytes)\n' stream-raw16-fm "$(stat -c %s "$b")"
        same=$((same + 1))
    else
        printf '%-34s DIFFERENT\n' stream-raw16-fm
        differ=$((differ + 1))
    fi
}
stream_case

# Many channels in one pass: every file of the folder.
channels_case() {
    local name=$1 input=$2
    shift 2
    rm -rf "$work/before_$name" "$work/after_$name"
    mkdir -p "$work/before_$name" "$work/after_$name"
    if ! "$before" -q "$@" -O "$work/before_$name" "$input" > "$work/before_$name.log" 2>&1; then
        printf '%-34s n/a (the first build refused it)\n' "$name"
        unknown=$((unknown + 1))
        return
    fi
    "$after" -q "$@" -O "$work/after_$name" "$input" > "$work/after_$name.log" 2>&1
    if diff -r -q "$work/before_$name" "$work/after_$name" > /dev/null; then
        printf '%-34s same (%s files)\n' "$name" "$(ls "$work/after_$name" | wc -l)"
        same=$((same + 1))
    else
        printf '%-34s DIFFERENT (%s)\n' "$name" "$(diff -r -q "$work/before_$name" "$work/after_$name" | head -1)"
        differ=$((differ + 1))
    fi
}
channels_case channels-exact "$in/plain.wav" --channel +30k:am:8k --channel -50k:fm:12.5k \
    --channel +1k:usb:2.7k
channels_case channels-split "$in/plain.wav" --channel +30k:am:8k --channel -50k:fm:12.5k \
    --squelch -40 --split

# The real recordings, in every mode (tuned to their centre where they name one).
if [ -n "$testdata" ] && [ -d "$testdata" ]; then
    index=0
    for file in "$testdata"/*.wav "$testdata"/*.complex16s; do
        [ -f "$file" ] || continue
        index=$((index + 1))
        base=$index-$(basename "$file")
        extra=()
        case $base in
        *.complex16s) extra=(--input-kind complex16s --rate 250000) ;;
        esac
        for mode in "${modes[@]}"; do
            compare "real:${base:0:18}-$mode" "$file" "${extra[@]}" --mode "$mode"
        done
        compare "real:${base:0:18}-tuned" "$file" "${extra[@]}" --mode fm --offset 0 \
            --bandwidth 12.5k
    done
fi

echo "same: $same, different: $differ, not comparable: $unknown (files in $work)"
[ $differ -eq 0 ]
