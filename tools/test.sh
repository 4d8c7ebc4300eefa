#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end suite (the window's tests on
# Qt's offscreen platform), the installation and the Debian package (in temporary folders),
# then the suite without the window once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Each phase's heading says how long the command has run so far.
phase() { echo "== $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s in)"; }

phase "Build and test (Release)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

phase "Install and package checks (temporary prefix, .deb unpacked with dpkg -x)"
tools/check_install.sh build

phase "Build and test with ASan + UBSan (clang), with the fuzz targets"
# The window's code and tests ran above; the sanitizers watch the core, the command line and
# their tests, which keeps this pass short. One clang build serves the tests and the fuzz
# targets (libFuzzer needs clang), so the core is built once for both.
# -O1 with line tables only: the sanitizers' reports keep their file and line, and the build
# takes half the time of -O2 -g.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DQUARNEL_FUZZ=ON -DQUARNEL_BUILD_GUI=OFF \
    -DBUILD_TESTING=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
# The checks of shell scripts and packaging data (completion, manual page, the package list,
# the scale-out script through ssh) ran above and hold no code of ours the sanitizers could
# watch that the local scale-out run does not exercise too.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp":print_suppressions=0 \
    ctest --test-dir build-fuzz --output-on-failure -j"$jobs" \
    -E '^(scale_out_ssh|quarnel_completion_test|quarnel_man_page_test|setup_packages_test)$'

phase "Fuzz the readers and whole conversions, 15 s each (ASan + UBSan)"
# A fixed seed: a clean clone explores the same inputs on every machine, so a finding can be
# repeated. Longer runs with fresh seeds: tools/fuzz.sh [seconds].
FUZZ_SEED=1 tools/fuzz.sh 15
phase "All tests passed"
