# The CPUs of a benchmark run (sourced by bench/run.sh and bench/flush.sh, not run).
#
# NOTE: Why one CPU, and which. On a shared machine a run that moves from CPU to CPU, or whose
# child lands on another CPU than the pages the parent just freed, swings by twice as much as one
# that stays on one CPU. Of the CPUs the script may use, the measured processes take the one that
# serves the fewest device interrupts: on a virtual machine one CPU often takes every completion
# of the shared disk for every process on the machine (some 3 million in a few hours where these
# scripts were tuned, each waking the block layer's worker on that CPU), and the ratios taken on
# that CPU spread by half as much again. The X server, the accessibility bus and the scripts
# themselves run on the other CPUs, so that they take no time from the measured process.

# The CPUs that process PID may use, one a line.
allowed_cpus() {
  local list part
  list=$(taskset -pc "$1" | sed 's/.*: //')
  for part in ${list//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

# Of the CPUs this shell may use, the one that has served the fewest device interrupts (the
# numbered lines of /proc/interrupts), the last of them on a tie.
quietest_cpu() {
  local -a allowed
  mapfile -t allowed < <(allowed_cpus $$)
  awk -v list="${allowed[*]}" '
    NR == 1 { for (i = 1; i <= NF; i++) column[i] = substr($i, 4) }
    $1 ~ /^[0-9]+:$/ { for (i = 2; i <= NF && i - 1 <= length(column); i++) if ($i ~ /^[0-9]+$/) count[column[i - 1]] += $i }
    END {
      n = split(list, cpus, " ")
      best = cpus[n]
      for (i = n; i >= 1; i--) if (count[cpus[i]] + 0 < count[best] + 0) best = cpus[i]
      print best
    }' /proc/interrupts
}

# The CPUs this shell may use other than those of LIST (a taskset list), as a taskset list; empty
# when there are none.
other_cpus() {
  local -a all mine=()
  local cpu part rest=()
  mapfile -t all < <(allowed_cpus $$)
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then mapfile -t -O "${#mine[@]}" mine < <(seq "${part%-*}" "${part#*-}"); else mine+=("$part"); fi
  done
  for cpu in "${all[@]}"; do
    [[ " ${mine[*]} " == *" $cpu "* ]] || rest+=("$cpu")
  done
  local IFS=,
  echo "${rest[*]}"
}
