#!/usr/bin/env bash
# The demo installs only what builds the programs and shows their results; the tests' own
# packages (GNU parallel and an SSH server for the scale-out test, the test frameworks, the
# sanitizers' clang, the package checks) come with the full set, which keeps every package the
# demo needs. The demo asks for its set and builds without the tests.
# Usage: setup_packages_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

demo=$(bash "$source_dir/tools/setup.sh" demo --list) || fail "setup.sh demo --list failed"
all=$(bash "$source_dir/tools/setup.sh" --list) || fail "setup.sh --list failed"
[[ $(bash "$source_dir/tools/setup.sh" all --list) == "$all" ]] || fail "all is not the default"
for package in openssh-server parallel libgtest-dev clang lintian; do
    grep -qx "$package" <<<"$demo" && fail "the demo installs $package"
    grep -qx "$package" <<<"$all" || fail "the full set lacks $package"
done
for package in $demo; do
    grep -qx "$package" <<<"$all" || fail "the full set lacks the demo's $package"
done
for package in cmake g++ qt6-base-dev libsoxr-dev help2man sox; do
    grep -qx "$package" <<<"$demo" || fail "the demo lacks $package"
done
grep -qx 'tools/setup.sh demo' "$source_dir/tools/demo.sh" || fail "demo.sh does not ask for the demo set"
grep -q -- '-DBUILD_TESTING=OFF' "$source_dir/tools/demo.sh" || fail "demo.sh configures the tests"
bash "$source_dir/tools/setup.sh" bogus --list >/dev/null 2>&1
[[ $? == 2 ]] || fail "an unknown set is no usage error"

((failures == 0)) || exit 1
echo "package sets are split"
