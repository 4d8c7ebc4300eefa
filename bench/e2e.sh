#!/usr/bin/env bash
# End-to-end timing: makes a 256 MiB 16-bit I/Q WAV at 2 MS/s in /tmp and times quarnel-cli on
# it in each case next to `cp` of the same file (median of RUNS runs each; the file is in the
# page cache; each run writes a new output file, see time_runs). Prints wall seconds, the ratio to cp, complex MS/s, the peak resident set and
# the CPU seconds (user + system, summed over both threads; a guide on a busy machine, where
# the wall time also counts waiting for a core).
# "gnuradio-fm" runs GNU Radio's flowgraph for the work of "fm-tuned-centre", where installed;
# "gr-<mode>" for each mode in GR_MODES (fm am usb lsb fm-3200-d4 real) runs the flowgraph for
# the untuned case of that name (`--mode <mode>`; "fm-3200-d4" is --mode fm --filter 3200
# --decimation 4) from bench/gnuradio_modes.py; "gr-" keeps them apart from the tuned
# "gnuradio-fm" and within the name column. GNURADIO=0 leaves all of them out.
# The case "waterfall" makes only the input's picture (no output file); "fm-pictures" converts
# and draws both pictures in the same pass.
# Then the batch case: BATCH_FILES (32) copies of a BATCH_MIB (16) MiB recording converted in
# one call with -j BATCH_JOBS (2), against the same files converted one after another; prints
# both wall times, their ratio (target: at most 0.6 on two cores) and the batch call's peak
# resident set per file in flight (target: below 50 MiB). BATCH=0 leaves it out, BATCH=only
# runs it alone.
# The "fm-<format>" cases read the same signal from other recording kinds made from the WAV
# once (cu8, cf32, a 32-bit float WAV, an RF64 WAV); a case "name:@kind args" reads input.<kind>.
# Usage: bench/e2e.sh [path/to/quarnel-cli]   (RUNS=5 SIZE_MIB=256 CASES="..." to override)
set -euo pipefail
cli=${1:-build/quarnel-cli}
runs=${RUNS:-5}
size_mib=${SIZE_MIB:-256}
work=${TMPDIR:-/tmp}/quarnel-e2e
mkdir -p "$work"
input=$work/input_${size_mib}MiB.wav
frames=$(( size_mib * 1024 * 1024 / 4 ))

make_input() { # path frames
    python3 - "$1" "$2" <<'PY'
import struct, sys, random
path, frames = sys.argv[1], int(sys.argv[2])
rate = 2000000
with open(path, "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + 4 * frames) + b"WAVEfmt ")
    f.write(struct.pack("<IHHIIHH", 16, 1, 2, rate, 4 * rate, 4, 16))
    f.write(b"data" + struct.pack("<I", 4 * frames))
    random.seed(1)
    chunk = bytes(random.getrandbits(8) for _ in range(4 * 65536))
    left = 4 * frames
    while left > 0:
        n = min(left, len(chunk))
        f.write(chunk[:n])
        left -= n
PY
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

batch_case() {
    local files=${BATCH_FILES:-32} mib=${BATCH_MIB:-16} jobs=${BATCH_JOBS:-2}
    local mode_args=${BATCH_ARGS:---mode fm}
    local folder=$work/batch_${files}x${mib}MiB one=$work/batch_input_${mib}MiB.wav
    [ -f "$one" ] || make_input "$one" $(( mib * 1024 * 1024 / 4 ))
    mkdir -p "$folder"
    for i in $(seq -w 1 "$files"); do
        [ -e "$folder/rec$i.wav" ] || ln "$one" "$folder/rec$i.wav"
    done
    cat "$one" > /dev/null
    local sequential=() batch=() peak=()
    for _ in $(seq "$runs"); do
        rm -rf "$work/batch_out"
        mkdir -p "$work/batch_out"
        local start end
        start=$(date +%s.%N)
        for f in "$folder"/*.wav; do
            # shellcheck disable=SC2086
            "$cli" -q $mode_args -o "$work/batch_out/$(basename "$f")" "$f"
        done
        end=$(date +%s.%N)
        sequential+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
        rm -rf "$work/batch_out"
        # shellcheck disable=SC2086
        local result
        result=$(/usr/bin/time -f "%e %M" "$cli" -q -j "$jobs" -O "$work/batch_out" $mode_args \
                 "$folder" 2>&1 >/dev/null | tail -1)
        batch+=("${result% *}")
        peak+=("${result#* }")
    done
    rm -rf "$work/batch_out"
    local seq_s batch_s peak_kib
    seq_s=$(printf '%s\n' "${sequential[@]}" | median)
    batch_s=$(printf '%s\n' "${batch[@]}" | median)
    peak_kib=$(printf '%s\n' "${peak[@]}" | sort -n | tail -1)
    printf "%-22s %12s %9s %7s %16s\n" batch sequential_s batch_s ratio peak_MiB/file
    awk -v n="${files}x${mib}MiB -j $jobs" -v a="$seq_s" -v b="$batch_s" -v m="$peak_kib" \
        -v j="$jobs" 'BEGIN { printf "%-22s %12.2f %9.2f %7.2f %16.1f\n", n, a, b, b / a, m / 1024 / j }'
}
if [ "${BATCH:-1}" = only ]; then
    batch_case
    exit 0
fi

[ -f "$input" ] || make_input "$input" "$frames"
# The same samples as other kinds: v -> (v >> 8) + 128 (cu8), v / 32768 (cf32, float WAV),
# the 16-bit data behind an RF64 header.
derived=$work/input_${size_mib}MiB
if [ ! -f "$derived.rf64.wav" ]; then
    python3 - "$input" "$derived" "$frames" <<'PY'
import array, struct, sys
source, stem, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
rate = 2000000
with open(source, "rb") as src, open(stem + ".cu8", "wb") as cu8, \
        open(stem + ".cf32", "wb") as cf32, open(stem + ".f32.wav", "wb") as f32, \
        open(stem + ".rf64.wav", "wb") as rf64:
    f32.write(b"RIFF" + struct.pack("<I", 36 + 8 * frames) + b"WAVEfmt ")
    f32.write(struct.pack("<IHHIIHH", 16, 3, 2, rate, 8 * rate, 8, 32))
    f32.write(b"data" + struct.pack("<I", 8 * frames))
    rf64.write(b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE")
    rf64.write(b"ds64" + struct.pack("<IQQQI", 28, 72 + 4 * frames, 4 * frames, frames, 0))
    rf64.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, 4 * rate, 4, 16))
    rf64.write(b"data" + struct.pack("<I", 0xFFFFFFFF))
    src.seek(44)
    while True:
        block = src.read(1 << 22)
        if not block:
            break
        values = array.array("h", block)
        rf64.write(block)
        cu8.write(bytes(((v >> 8) + 128) for v in values))
        floats = array.array("f", (v / 32768.0 for v in values)).tobytes()
        cf32.write(floats)
        f32.write(floats)
PY
fi
cat "$input" > /dev/null

# Every timed run writes a new file: the outputs of the run before are removed and everything
# is synced first. Replacing a file instead costs the kernel its truncation (0.15 to 0.25 s for
# these sizes, more while the file before is still being written back) and ext4 a flush when the
# replaced file is closed, which would weigh on cp and on the conversion unevenly.
time_runs() { # command...
    for _ in $(seq "$runs"); do
        rm -f "$work/out.wav" "$work/copy.wav" "$work/gnuradio.raw"
        sync
        /usr/bin/time -f "%e %M %U %S" "$@" 2>&1 >/dev/null | tail -1
    done
}

cp_seconds=$(time_runs cp "$input" "$work/copy.wav" | awk '{print $1}' | median)
rm -f "$work/copy.wav"

default_cases=(
    "waterfall:--waterfall $work/waterfall.png"
    "fm-pictures:--mode fm --waterfall $work/waterfall.png --spectrogram $work/spectrogram.png"
    "real:--mode real"
    "real-inv:--mode real-inv"
    "fm:--mode fm"
    "am:--mode am"
    "am-hp:--mode am --am-hp"
    "usb:--mode usb"
    "lsb:--mode lsb"
)
default_cases+=(
    "fm-cu8:@cu8 --mode fm --rate 2000000"
    "fm-cf32:@cf32 --mode fm --rate 2000000"
    "fm-f32wav:@f32.wav --mode fm"
    "fm-rf64:@rf64.wav --mode fm"
)
for filter in 800 1600 3200 7200 14400; do
    for mode in fm usb; do
        for dez in 1 4; do
            default_cases+=("$mode-$filter-d$dez:--mode $mode --filter $filter --decimation $dez")
        done
    done
done
# The tuned path: broadcast FM 300 kHz above the centre to 48 kHz audio, and AM.
default_cases+=("fm-tuned-48k:--mode fm --offset 300k" "am-tuned-48k:--mode am --offset 300k"
               "fm-tuned-centre:--mode fm --offset 0")
if [ -n "${CASES:-}" ]; then
    IFS=';' read -r -a cases <<< "$CASES"
else
    cases=("${default_cases[@]}")
fi

printf "%-16s %9s %9s %7s %8s %9s %7s\n" case quarnel_s cp_s ratio MS/s peak_MiB cpu_s
for entry in "${cases[@]}"; do
    name=${entry%%:*}
    args=${entry#*:}
    case_input=$input
    if [ "${args#@}" != "$args" ]; then
        kind=${args%% *}
        case_input=$derived.${kind#@}
        args=${args#* }
        cat "$case_input" > /dev/null
    fi
    output_args=(-o "$work/out.wav")
    [ "$name" = waterfall ] && output_args=()
    # shellcheck disable=SC2086
    results=$(time_runs "$cli" -q "$case_input" $args "${output_args[@]}")
    seconds=$(echo "$results" | awk '{print $1}' | median)
    peak_kib=$(echo "$results" | awk '{print $2}' | sort -n | tail -1)
    cpu_seconds=$(echo "$results" | awk '{print $3 + $4}' | median)
    awk -v n="$name" -v s="$seconds" -v c="$cp_seconds" -v f="$frames" -v m="$peak_kib" \
        -v u="$cpu_seconds" \
        'BEGIN { printf "%-16s %9.2f %9.2f %7.2f %8.1f %9.1f %7.2f\n", n, s, c, s / c, f / s / 1e6, m / 1024, u }'
    rm -f "$work/out.wav" "$work/waterfall.png" "$work/spectrogram.png"
done
# The peers: GNU Radio's flowgraph for "fm-tuned-centre" (bench/gnuradio_fm.py) and for the
# untuned modes in GR_MODES (bench/gnuradio_modes.py), where it is installed (Debian gnuradio);
# GNURADIO=0 leaves them out.
peer_row() { # name command...
    local name=$1 results seconds peak_kib cpu_seconds
    shift
    results=$(time_runs "$@")
    seconds=$(echo "$results" | awk '{print $1}' | median)
    peak_kib=$(echo "$results" | awk '{print $2}' | sort -n | tail -1)
    cpu_seconds=$(echo "$results" | awk '{print $3 + $4}' | median)
    awk -v n="$name" -v s="$seconds" -v c="$cp_seconds" -v f="$frames" -v m="$peak_kib" \
        -v u="$cpu_seconds" \
        'BEGIN { printf "%-16s %9.2f %9.2f %7.2f %8.1f %9.1f %7.2f\n", n, s, c, s / c, f / s / 1e6, m / 1024, u }'
    rm -f "$work/gnuradio.raw"
}
if [ "${GNURADIO:-1}" != 0 ] && /usr/bin/python3 -c 'import gnuradio' 2>/dev/null; then
    peer_row gnuradio-fm /usr/bin/python3 "$(dirname "$0")/gnuradio_fm.py" "$input" "$work/gnuradio.raw"
    for mode in ${GR_MODES:-fm am usb lsb fm-3200-d4 real}; do
        peer_row "gr-$mode" /usr/bin/python3 "$(dirname "$0")/gnuradio_modes.py" "$mode" \
            "$input" "$work/gnuradio.raw"
    done
fi
[ "${BATCH:-1}" = 0 ] || batch_case
