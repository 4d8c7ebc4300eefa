# Shared by the benchmark scripts (sourced; they set $work first).
# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Runs "$@" under /usr/bin/time -v; prints "wall rss_kib cpu".
timed() {
    local log=$work/time.log
    /usr/bin/time -v "$@" 2>"$log" >/dev/null
    awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); w = 0;
                    for (i = 1; i <= n; i++) w = w * 60 + t[i]}
                /Maximum resident set size/ {r = $2}
                /User time/ {u = $2} /System time/ {s = $2}
                END {printf "%.2f %d %.2f\n", w, r, u + s}' "$log"
}
