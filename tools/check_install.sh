#!/usr/bin/env bash
# Checks the installation and the Debian package of a finished build without touching the
# system: installs into a temporary prefix and runs the installed converter on the installed
# sample, validates the desktop entry, the MIME type, the manual pages and the completion; then
# installs again after building only quarnel-cli (its program and manual page removed first);
# then builds the .deb, checks it with lintian (no errors allowed), unpacks it with dpkg -x and
# runs the converter from there. Each converted file must equal the build tree's output.
# Usage: tools/check_install.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "check_install: $*" >&2
    exit 1
}
gui=false
grep -q '^QUARNEL_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" && gui=true

# The reference: the build tree's converter on the repository's sample.
conversion=(--mode fm --filter 7200 --decimation 2 -q)
"$build/quarnel-cli" samples/sample_iq.wav "${conversion[@]}" -o "$work/reference.wav"
[[ -s $work/reference.wav ]] || fail "the build tree's converter wrote nothing"

# Runs the converter under the installation root $1 (its bin/ and share/) and compares.
convert_installed() {
    local root=$1 label=$2
    "$root/bin/quarnel-cli" --version >/dev/null
    "$root/bin/quarnel-cli" "$root/share/quarnel/sample_iq.wav" "${conversion[@]}" \
        -o "$work/$label.wav"
    cmp "$work/reference.wav" "$work/$label.wav" || fail "$label: output differs from the build tree's"
    echo "ok: $label converter on the $label sample"
}

echo "== Install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
convert_installed "$prefix" installed

# Every installed manual page renders without a warning.
for page in "$prefix"/share/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$page: $warnings"
    echo "ok: man --warnings -l $(basename "$page")"
done
[[ -f $prefix/share/man/man1/quarnel-cli.1.gz ]] || fail "no manual page for quarnel-cli"

# The installed completion is found by the command's name and offers the modes.
modes=$(PATH="$prefix/bin:$PATH" bash --norc -c '
    source "$1"
    COMP_WORDS=(quarnel-cli --mode "") COMP_CWORD=2
    _quarnel_cli quarnel-cli "" --mode
    echo "${COMPREPLY[*]}"' bash "$prefix/share/bash-completion/completions/quarnel-cli")
[[ " $modes " == *" fm "* ]] || fail "installed completion offers no fm for --mode: [$modes]"
echo "ok: installed completion"

if $gui; then
    desktop=$prefix/share/applications/quarnel.desktop
    desktop-file-validate "$desktop"
    echo "ok: desktop-file-validate $(basename "$desktop")"
    [[ -x $prefix/bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop") ]] ||
        fail "the desktop entry's Exec is not an installed program"
    # A recording opened from a file manager reaches the window as its argument.
    grep -qE '^Exec=[^ ]+ .*%[fFuU]' "$desktop" || fail "the desktop entry's Exec takes no file"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    for size in 16 24 32 48 64 128 256; do
        png=$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png
        file "$png" | grep -q "PNG image data, $size x $size" || fail "$png: $(file -b "$png")"
    done
    echo "ok: icon $icon at 16 to 256 pixels"
    # Compiles the installed MIME package into the temporary prefix only.
    update-mime-database "$prefix/share/mime" >/dev/null 2>&1
    grep -q '^application/x-quarnel-complex16s:\*\.complex16s$' "$prefix/share/mime/globs" ||
        fail "the complex16s MIME type is not registered by its extension"
    for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
        grep -q "^$type" "$prefix/share/mime/types" || [[ -f /usr/share/mime/${type}.xml ]] ||
            fail "the desktop entry's MIME type $type is known nowhere"
    done
    echo "ok: MIME types"
fi

echo "== Install after building only quarnel-cli (as tools/demo.sh builds it)"
# Linking quarnel-cli writes its manual page: with the program and the page gone, building that
# one target brings both back, current with its --help, and the installation finds them.
rm -f "$build/quarnel-cli" "$build/packaging/quarnel-cli.1" "$build/packaging/quarnel-cli.1.gz"
cmake --build "$build" --target quarnel-cli >/dev/null
cmake --install "$build" --prefix "$work/cli-prefix" >/dev/null ||
    fail "cmake --install after building only quarnel-cli failed"
bash tests/packaging/man_page_test.sh "$work/cli-prefix/share/man/man1/quarnel-cli.1.gz" \
    "$work/cli-prefix/bin/quarnel-cli" >/dev/null ||
    fail "the manual page installed after building only quarnel-cli does not match its --help"
echo "ok: install after building only quarnel-cli, its manual page current"

echo "== Build the Debian package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(ls "$work"/package/quarnel_*.deb)
echo "ok: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
required=(libc6 libstdc++6)
$gui && required+=(libqt6widgets6)
for library in "${required[@]}"; do
    [[ $depends == *"$library "* ]] || fail "Depends lacks $library"
done
lintian_output=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[[ -n $lintian_output ]] && echo "$lintian_output"
grep -q '^E:' <<<"$lintian_output" && fail "lintian reports errors"
echo "ok: lintian without errors"

echo "== Unpack the package with dpkg -x and run it"
dpkg -x "$deb" "$work/unpacked"
for program in "$work"/unpacked/usr/bin/*; do
    file -b "$program" | grep -q ', stripped' || fail "$program is not stripped"
done
convert_installed "$work/unpacked/usr" unpacked
echo "== Installation and package checks passed"
