#!/usr/bin/env bash
# Installs the Debian 12 packages Quarnel needs, where missing: for the demo only what builds
# the programs and shows their results, for the tests and benchmarks everything.
# Usage: tools/setup.sh [demo|all] [--list]   (default all; --list prints the packages and
# installs nothing)
set -euo pipefail
# Building quarnel-cli and the window, and soxi for the demo's results.
demo_packages=(cmake g++ make pkg-config libcli11-dev nlohmann-json3-dev
               libfftw3-dev libcairo2-dev libpng-dev libsoxr-dev
               qt6-base-dev qt6-multimedia-dev qt6-translations-l10n fonts-wine fonts-dejavu-core
               help2man sox)
# The tests, benchmarks, sanitizer and fuzz builds, the install and package checks, and the
# scale-out test's GNU parallel and sshd on 127.0.0.1, numpy for bench/make_airband.py.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev sndfile-programs
               clang libclang-rt-14-dev time man-db bsdextrautils bash-completion
               desktop-file-utils shared-mime-info dpkg-dev file lintian xz-utils
               parallel rsync openssh-client openssh-server
               python3-numpy)
set_name=all
list_only=false
for argument in "$@"; do
    case $argument in
    demo | all) set_name=$argument ;;
    --list) list_only=true ;;
    *)
        echo "usage: tools/setup.sh [demo|all] [--list]" >&2
        exit 2
        ;;
    esac
done
packages=("${demo_packages[@]}")
[[ $set_name == all ]] && packages+=("${test_packages[@]}")
if $list_only; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
