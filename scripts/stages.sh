# Stages of a check run, for scripts that source this file:
#   stage NAME FUNCTION [ARGS...]   runs FUNCTION, its output into a log
#   summary                         prints the table; exits 1 if any failed
# A stage's count comes from its log: ctest's "tests passed" line, the fuzz
# targets' executions, or a line "count: TEXT" that the stage printed.

logdir=build-logs
mkdir -p "$logdir"
stage_lines=()
stage_failed=0
stage_start=$SECONDS

# What a log says was run and passed.
stage_count() {
  local log=$1 line
  line=$(grep -E '^count: ' "$log" | tail -n 1)
  if [[ -n $line ]]; then
    echo "${line#count: }"
    return
  fi
  # Every ctest run in the log: "100% tests passed, 0 tests failed out of 825"
  local total=0 runs=0 n
  while read -r n; do
    total=$((total + n))
    runs=$((runs + 1))
  done < <(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\).*/\1/p' "$log")
  if ((runs)); then
    echo "$total tests"
    return
  fi
  n=$(sed -n 's/^total  *\([0-9]*\) executions$/\1/p' "$log" | tail -n 1)
  [[ -n $n ]] && echo "$n fuzz executions"
}

stage() {
  local name=$1
  shift
  local file=${name//[ \/]/-}
  local log=$logdir/$file.log start=$SECONDS status
  printf '%-24s ... ' "$name"
  if "$@" >"$log" 2>&1 </dev/null; then status=PASS; else status=FAIL; stage_failed=1; fi
  local took=$((SECONDS - start)) count
  count=$(stage_count "$log")
  printf '%s %5ss  %s\n' "$status" "$took" "$count"
  stage_lines+=("$(printf '%-24s %s %5ss  %s' "$name" "$status" "$took" "$count")")
  if [[ $status == FAIL ]]; then
    echo "---- last lines of $log ----"
    tail -n 80 "$log"
    echo "----"
  fi
}

summary() {
  echo
  echo "======== summary ($((SECONDS - stage_start))s in all; logs in $logdir/) ========"
  printf '%s\n' "${stage_lines[@]}"
  if ((stage_failed)); then
    echo "RESULT: FAIL"
    exit 1
  fi
  echo "RESULT: PASS"
}
