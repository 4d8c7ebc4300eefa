#!/usr/bin/env bash
# Sets up, builds, and converts the bundled sample recording in three ways.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh demo
# Without the tests, whose packages the demo does not install (tools/test.sh turns them on).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target quarnel-cli
[ -f build/CMakeCache.txt ] && grep -q 'QUARNEL_BUILD_GUI:BOOL=ON' build/CMakeCache.txt &&
    cmake --build build -j"$(nproc)" --target quarnel >/dev/null 2>&1 || true
mkdir -p build/demo
sample=samples/sample_iq.wav
echo
echo "== Sample: $sample (48 kHz I/Q: AM at +6 kHz, FM at -9 kHz, tones at +1.5 and -2.5 kHz)"
run() {
    echo
    echo "== quarnel-cli $*"
    build/quarnel-cli "$@"
}
run "$sample" --mode real -o build/demo/sample_Real.wav
run "$sample" --mode usb --filter 3200 -o build/demo/sample_Demod-USB.wav
run "$sample" --mode fm --filter 7200 --decimation 2 -o build/demo/sample_Demod-FM.wav
echo
echo "== Results"
for f in build/demo/*.wav; do
    soxi "$f" | grep -E 'Input File|Channels|Sample Rate|Precision|Duration'
done
