#!/usr/bin/env bash
# Installs the Debian 12 packages Quarnel needs to build, test and benchmark, where missing.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
          qt6-base-dev fonts-wine sox sndfile-programs clang libclang-rt-14-dev time
          help2man man-db bsdextrautils bash-completion desktop-file-utils shared-mime-info
          dpkg-dev file lintian xz-utils
          qt6-translations-l10n
          libfftw3-dev libcairo2-dev libpng-dev fonts-dejavu-core
          nlohmann-json3-dev parallel rsync openssh-client openssh-server
          libsoxr-dev libsndfile1-dev)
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
