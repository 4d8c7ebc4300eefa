#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs each for the given
# number of seconds (default 600), as many at once as there are cores (at most two). The
# committed seeds and regression inputs in fuzz/corpus/ are run first; new interesting inputs
# collect in build-fuzz/corpus/, and an input that crashes or breaks an invariant is saved in
# build-fuzz/artifacts/ and fails the script.
# FUZZ_SEED=N repeats a run's choices (default: a fresh seed each run). A build-fuzz that is
# already configured (the test command builds its tests there too) keeps its configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2
targets=(fuzz_wav_header fuzz_conversion fuzz_riff_chunks fuzz_recording_metadata
    fuzz_whole_blocks)

if [ ! -f build-fuzz/CMakeCache.txt ]; then
    cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUARNEL_FUZZ=ON -DQUARNEL_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"

# Runs one target; its log and exit status stay in build-fuzz/.
fuzz_one() {
    local target=$1
    mkdir -p "build-fuzz/corpus/$target"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "build-fuzz/$target" "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
        -dict=fuzz/wav.dict -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
        -max_total_time="$seconds" -print_final_stats=1 -seed="${FUZZ_SEED:-0}" \
        -artifact_prefix="build-fuzz/artifacts/$target-" 2>"build-fuzz/$target.log"
}

mkdir -p build-fuzz/artifacts
failed=()
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
    batch=("${targets[@]:first:jobs}")
    pids=()
    for target in "${batch[@]}"; do
        echo "== $target: ${seconds} s"
        fuzz_one "$target" &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        target=${batch[$i]}
        if wait "${pids[$i]}"; then
            grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' \
                "build-fuzz/$target.log" || true
        else
            tail -n 60 "build-fuzz/$target.log"
            echo "== $target found a fault; the input is in build-fuzz/artifacts/" >&2
            failed+=("$target")
        fi
    done
done
[ ${#failed[@]} -eq 0 ] || exit 1
echo "== Fuzzing found nothing"
