#!/usr/bin/env bash
# Converts many recordings on several machines: GNU parallel hands one quarnel-cli run per
# input to the slots of the given hosts, copies each input there (rsync over ssh), fetches its
# output folder back and cleans up. Without --sshlogin every slot is on this machine.
#
# Usage: tools/scale_out.sh [OPTIONS] OUTDIR INPUT... [-- QUARNEL-CLI-OPTIONS...]
#   -S, --sshlogin LOGIN  a host as GNU parallel takes it ("4/user@host", ":" this machine);
#                         repeat for more hosts
#   -j, --jobs N          runs at once per host (default: its cores)
#   --cli PATH            quarnel-cli on the hosts (default: quarnel-cli from PATH)
#   --ssh COMMAND         ssh command for parallel (e.g. "ssh -p 2222 -i key")
# Each input becomes OUTDIR/<proposed name> (the same name quarnel-cli gives it; two inputs
# with one name keep both, the second with "_job<N>" added) and OUTDIR/reports/<N>.json, its
# quarnel-cli report; OUTDIR/joblog.tsv lists every run with host, time and exit status.
# Channel options (--channel, --channels, --channel-grid, --squelch ...) pass through as they
# are: each input's channel files come back into OUTDIR, its report holds its transmissions.
# Each run is a batch of one input, so --waterfall and --annotate name the end of the input's
# activity map and SigMF description (--waterfall _karte.png: OUTDIR/<stem>_karte.png).
# Exit status: 0 all runs converted, 1 any run failed (its report says why), 2 usage error.
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
}

logins=()
jobs=""
cli=quarnel-cli
ssh_command=""
while [ $# -gt 0 ]; do
    case "$1" in
    -S | --sshlogin) logins+=(--sshlogin "$2"); shift 2 ;;
    -j | --jobs) jobs=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --ssh) ssh_command=$2; shift 2 ;;
    -h | --help) usage ;;
    -*) echo "scale_out.sh: unknown option $1" >&2; usage ;;
    *) break ;;
    esac
done
[ $# -ge 2 ] || usage
outdir=$1
shift
inputs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    inputs+=("$1")
    shift
done
[ $# -gt 0 ] && shift # the "--"
cli_options=("$@")
[ ${#inputs[@]} -gt 0 ] || usage
command -v parallel >/dev/null || { echo "scale_out.sh: GNU parallel is missing (apt-get install parallel)" >&2; exit 2; }

# A relative path to the converter means this machine's, seen from here.
case "$cli" in
/*) ;;
*/*) [ -x "$cli" ] && cli=$(cd "$(dirname -- "$cli")" && pwd)/$(basename -- "$cli") ;;
esac
mkdir -p "$outdir/reports"
outdir=$(cd "$outdir" && pwd)
# Inputs as /folder/./name: rsync puts them into the run's work folder by their name alone.
listed=()
for input in "${inputs[@]}"; do
    [ -f "$input" ] || { echo "scale_out.sh: $input: no such file" >&2; exit 2; }
    folder=$(cd "$(dirname -- "$input")" && pwd)
    listed+=("$folder/./$(basename -- "$input")")
done

# Runs stage in a folder of their own: on this machine they write there directly, from other
# hosts parallel fetches their folder back into it.
stage=$(mktemp -d "$outdir/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cd "$stage"

quoted_options=""
for option in "${cli_options[@]+"${cli_options[@]}"}"; do
    quoted_options+=" $(printf '%q' "$option")"
done
parallel_options=(--joblog "$outdir/joblog.tsv")
if [ ${#logins[@]} -gt 0 ]; then
    parallel_options+=("${logins[@]}" --workdir ... --transferfile {} --return "runs/{#}" --cleanup)
fi
[ -n "$jobs" ] && parallel_options+=(--jobs "$jobs")
[ -n "$ssh_command" ] && parallel_options+=(--ssh "$ssh_command")

# On a host the input lies in the work folder under its name; on this machine (":") at its
# path, and the run's folder is moved into the stage, as --return does for the hosts.
# -y: the run's folder is new, so an existing output can only be one of this run.
job="in={/}; [ -f \"\$in\" ] || in={}; mkdir -p runs/{#} || exit 1"
job+="; $(printf '%q' "$cli") -q -y -O runs/{#} --report runs/{#}/report.json$quoted_options \"\$in\""
job+="; s=\$?; if [ \"\$PARALLEL_SSHLOGIN\" = : ] && [ \"\$PWD\" != $(printf '%q' "$stage") ]; then"
job+=" mkdir -p $(printf '%q' "$stage")/runs && mv runs/{#} $(printf '%q' "$stage")/runs/; fi; exit \$s"
status=0
parallel "${parallel_options[@]}" "$job" ::: "${listed[@]}" || status=1

# Outputs into OUTDIR; a name taken by another input keeps the job number.
for run in runs/*/; do
    [ -d "$run" ] || continue
    job=$(basename "$run")
    [ -f "$run/report.json" ] && mv "$run/report.json" "$outdir/reports/$job.json"
    for file in "$run"*; do
        [ -e "$file" ] || continue
        name=$(basename -- "$file")
        target="$outdir/$name"
        if [ -e "$target" ]; then
            target="$outdir/${name%.*}_job$job.${name##*.}"
        fi
        mv -- "$file" "$target"
    done
done
exit $status
