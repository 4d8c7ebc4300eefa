#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end suite (the window's tests on
# Qt's offscreen platform), the installation and the Debian package (in temporary folders),
# then the same suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Build and test (Release)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Install and package checks (temporary prefix, .deb unpacked with dpkg -x)"
tools/check_install.sh build

echo "== Build and test with ASan + UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp" \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== Fuzz the WAV header reader and whole conversions, 60 s each (ASan + UBSan)"
tools/fuzz.sh 60
echo "== All tests passed"
