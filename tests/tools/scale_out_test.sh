#!/usr/bin/env bash
# tools/scale_out.sh on this machine: "local" with two local slots, "ssh" through an sshd
# started for the test on 127.0.0.1 (inputs copied over and outputs fetched back by rsync).
# Every output must equal quarnel-cli's own run of the same input; a refused input fails the
# call and is named in its report. Exit 77 (skipped) when the ssh case cannot be set up.
# Usage: scale_out_test.sh local|ssh SCRIPT CLI MAKE_SAMPLE
set -euo pipefail
mode=$1 script=$2 cli=$3 make_sample=$4
work=$(mktemp -d)
sshd_pid=""
cleanup() {
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# parallel's work folders on the hosts (here: this machine's), its own "sshlogin" cache aside.
work_folders() { { ls -A ~/.parallel/tmp 2>/dev/null || true; } | { grep -vx sshlogin || true; } | sort | tr '\n' ' '; }
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*" >&2; exit 77; }

mkdir -p "$work/in/x" "$work/in/y"
"$make_sample" "$work/in/x/probe.wav"
# Another recording under the same name: the same samples backwards.
sox "$work/in/x/probe.wav" "$work/in/y/probe.wav" reverse
printf 'not a recording' >"$work/in/refused.wav"
options=(--mode usb --filter 3200 --decimation 2)

run_options=()
if [ "$mode" = ssh ]; then
    for tool in /usr/sbin/sshd ssh ssh-keygen rsync; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    [ "$(id -u)" -eq 0 ] || skip "sshd for the test needs root (privilege separation)"
    ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
    cp "$work/user_key.pub" "$work/authorized_keys"
    mkdir -p /run/sshd
    port=$((20000 + RANDOM % 20000))
    /usr/sbin/sshd -D -e -f /dev/null -p "$port" -o ListenAddress=127.0.0.1 \
        -o HostKey="$work/host_key" -o AuthorizedKeysFile="$work/authorized_keys" \
        -o StrictModes=no -o UsePAM=no -o PidFile="$work/sshd.pid" 2>"$work/sshd.log" &
    sshd_pid=$!
    ssh_command="ssh -p $port -i $work/user_key -o BatchMode=yes -o LogLevel=ERROR -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
    for _ in $(seq 50); do
        $ssh_command 127.0.0.1 true 2>/dev/null && break
        sleep 0.1
    done
    $ssh_command 127.0.0.1 true || skip "sshd could not be started: $(cat "$work/sshd.log")"
    remote_tmp_before=$(work_folders)
    run_options=(--ssh "$ssh_command" -S 2/127.0.0.1)
else
    run_options=(-j 2)
fi

status=0
"$script" "${run_options[@]}" --cli "$cli" "$work/out" \
    "$work/in/x/probe.wav" "$work/in/y/probe.wav" "$work/in/refused.wav" -- "${options[@]}" \
    2>"$work/stderr.txt" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1 (one input refused)"

# Each output equals the local single run of its input.
"$cli" -q "${options[@]}" -o "$work/x.wav" "$work/in/x/probe.wav"
"$cli" -q "${options[@]}" -o "$work/y.wav" "$work/in/y/probe.wav"
cmp "$work/x.wav" "$work/out/probe_Demod-USB_F3200_D2.wav" || fail "first output differs"
cmp "$work/y.wav" "$work/out/probe_Demod-USB_F3200_D2_job2.wav" || fail "second output differs"
[ "$(ls "$work/out" | sort | tr '\n' ' ')" = \
  "joblog.tsv probe_Demod-USB_F3200_D2.wav probe_Demod-USB_F3200_D2_job2.wav reports " ] ||
    fail "unexpected files: $(ls "$work/out")"
grep -q '"result": "completed"' "$work/out/reports/1.json" || fail "report 1"
grep -q '"result": "refused"' "$work/out/reports/3.json" || fail "report 3"
grep -q 'refused.wav: es wurde kein korrekter Waveheader erkannt' "$work/stderr.txt" ||
    fail "the refused input is not named: $(cat "$work/stderr.txt")"
[ "$(ls -A "$work/out" | grep -c '^\.stage')" -eq 0 ] || fail "the stage folder was left behind"
if [ "$mode" = ssh ]; then
    # Every run went through ssh, its input sent and its outputs received (bytes > 0).
    awk -F'\t' 'NR > 1 && ($2 !~ /127\.0\.0\.1$/ || $5 <= 0 || $6 <= 0) { bad = 1 }
                 END { exit bad }' "$work/out/joblog.tsv" ||
        fail "a run did not go through ssh: $(cat "$work/out/joblog.tsv")"
    # The hosts' work folders are cleaned up.
    remote_tmp_after=$(work_folders)
    [ "$remote_tmp_after" = "$remote_tmp_before" ] ||
        fail "work folders left behind: $remote_tmp_after"
fi

# Channel options pass through: each input's channel files come back, its report holds them.
"$script" "${run_options[@]}" --cli "$cli" "$work/channels" "$work/in/x/probe.wav" -- \
    --channel +0:am:4k --channel +10k:am:4k=Zwei 2>"$work/stderr.txt" ||
    fail "channels: $(cat "$work/stderr.txt")"
[ "$(ls "$work/channels" | sort | tr '\n' ' ')" = \
  "joblog.tsv probe_+0.000s_+0.000kHz_AM.wav probe_+0.000s_+10.000kHz_AM.wav reports " ] ||
    fail "channel files: $(ls "$work/channels")"
grep -c '"file": ' "$work/channels/reports/1.json" | grep -qx 2 ||
    fail "channel report: $(cat "$work/channels/reports/1.json")"
echo "scale_out $mode: ok"
