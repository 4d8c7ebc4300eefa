#!/usr/bin/env bash
# The folders' order holds: the DSP stages and the recording files include nothing from the
# folders built on them, the conversion includes neither window nor command line, and the
# DSP stages hold no threads or atomics (a run's threads live in conversion/).
# Usage: layering_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

sources() { # folder...
    for folder in "$@"; do
        find "$source_dir/$folder" -name '*.h' -o -name '*.cpp'
    done
}

while IFS= read -r hit; do
    fail "includes upwards: ${hit#"$source_dir"/}"
done < <(sources dsp recording_files |
    xargs grep -Hn -E '#include "(conversion|cli|ui|pictures)/' 2>/dev/null)
while IFS= read -r hit; do
    fail "includes the window or the command line: ${hit#"$source_dir"/}"
done < <(sources conversion | xargs grep -Hn -E '#include "(cli|ui)/' 2>/dev/null)
while IFS= read -r hit; do
    fail "a thread or an atomic in a DSP stage: ${hit#"$source_dir"/}"
done < <(sources dsp |
    xargs grep -Hn -E '#include <(thread|atomic|condition_variable|semaphore|barrier|latch)>|std::(thread|jthread|atomic)\b' 2>/dev/null)

[[ $failures -eq 0 ]] && echo "layering: fine"
exit $((failures > 0))
