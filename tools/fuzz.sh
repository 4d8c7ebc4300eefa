#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs each for the given
# number of seconds (default 600). The committed seeds and regression inputs in fuzz/corpus/
# are run first; new interesting inputs collect in build-fuzz/corpus/, and an input that
# crashes or breaks an invariant is saved in build-fuzz/artifacts/ and fails the script.
# FUZZ_SEED=N repeats a run's choices (default: a fresh seed each run).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARNEL_FUZZ=ON -DQUARNEL_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_wav_header fuzz_conversion fuzz_riff_chunks \
    fuzz_recording_metadata

mkdir -p build-fuzz/artifacts
for target in fuzz_wav_header fuzz_conversion fuzz_riff_chunks fuzz_recording_metadata; do
    echo "== $target: ${seconds} s"
    mkdir -p "build-fuzz/corpus/$target"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "build-fuzz/$target" "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
        -dict=fuzz/wav.dict -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
        -max_total_time="$seconds" -print_final_stats=1 -seed="${FUZZ_SEED:-0}" \
        -artifact_prefix="build-fuzz/artifacts/$target-" 2>"build-fuzz/$target.log" || {
        tail -n 60 "build-fuzz/$target.log"
        echo "== $target found a fault; the input is in build-fuzz/artifacts/" >&2
        exit 1
    }
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' \
        "build-fuzz/$target.log" || true
done
echo "== Fuzzing found nothing"
