# Stages of a check run, for scripts that source this file:
#   stage NAME FUNCTION [FOLDER...]  runs FUNCTION FOLDER..., its output into
#                                    a log; the FOLDERs are the build folders
#                                    the stage needs
#   made FOLDER STATUS               (in a stage) records that the stage
#                                    built FOLDER, or failed to (STATUS not 0);
#                                    returns STATUS
#   summary                          prints the table; exits 1 unless every
#                                    stage passed
# The screen gets one line per stage as it ends, what failed when a stage
# fails, and the summary; everything else (build output, test output,
# wine's own messages) is in build-logs/STAGE.log.
#
# A stage passes only when it counted what it checked, from its log:
# ctest's "tests passed" lines, the fuzz targets' executions, or a line
# "count: TEXT" that the stage printed. One that succeeds with nothing
# counted fails: it checked nothing. A stage that needs a build folder not
# built in this run does not run: it is SKIP, with the reason, and the run
# fails.

logdir=build-logs
mkdir -p "$logdir"
stage_lines=()
stage_failed=0
stage_start=$SECONDS
stage_name=
declare -A stage_built=() stage_maker=()

# 1234567 -> 1,234,567
thousands() {
  local n=$1 out=
  while ((${#n} > 3)); do
    out=,${n: -3}$out
    n=${n:0:${#n}-3}
  done
  echo "$n$out"
}

# What a log says was run and passed; nothing when it names no test run, or
# a count of 0.
stage_count() {
  local log=$1 line
  line=$(grep -E '^count: ' "$log" | tail -n 1)
  if [[ -n $line ]]; then
    [[ $line == 'count: 0 '* ]] || echo "${line#count: }"
    return
  fi
  # Every ctest run in the log: "100% tests passed, 0 tests failed out of 825"
  local total=0 failed=0 runs=0 f n
  while read -r f n; do
    failed=$((failed + f))
    total=$((total + n))
    runs=$((runs + 1))
  done < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log")
  if ((runs && failed)); then
    echo "$failed of $(thousands "$total") tests failed"
    return
  elif ((total)); then
    echo "$(thousands "$total") tests"
    return
  fi
  n=$(sed -n 's/^total  *\([0-9]*\) executions$/\1/p' "$log" | tail -n 1)
  if ((n)); then
    local targets
    targets=$(grep -cE '^[a-z]+ +[0-9]+ executions in ' "$log")
    echo "$(thousands "$n") executions of $targets fuzz targets"
  fi
}

# The lines of a failed stage's log that say what failed: compiler errors,
# failed tests and their assertions, failed checks of the scripts; then the
# log's last lines.
stage_failure() {
  local log=$1
  awk '/: Failure$/ { n = 6 }
       n > 0 { print; n--; next }
       /error:|^\[  FAILED  \]|\*\*\*(Failed|Timeout|Exception)|^FAIL|^No tests were found|^==[0-9]+==ERROR/' \
    "$log" | head -n 60
  echo "  ... last lines of the log:"
  tail -n 15 "$log" | sed 's/^/  /'
}

made() {
  local folder=$1 status=$2
  stage_maker[$folder]=$stage_name
  stage_built[$folder]=$((status == 0))
  ((status == 0)) || echo "FAIL: the build in $folder failed"
  return "$status"
}

# Why a stage that needs FOLDER cannot run; nothing when it can.
unbuilt() {
  local folder=$1
  case ${stage_built[$folder]-} in
    1) ;;
    0) echo "needs ${stage_maker[$folder]}'s build ($folder), which failed" ;;
    *) echo "needs $folder, which was not built in this run" ;;
  esac
}

stage() {
  local name=$1 function=$2
  shift 2
  local file=${name//[ \/]/-}
  local log=$logdir/$file.log start=$SECONDS status count='' folder
  stage_name=$name
  printf '%-20s ... ' "$name"
  for folder in "$@"; do
    count=$(unbuilt "$folder")
    [[ -n $count ]] && break
  done
  if [[ -n $count ]]; then
    status=SKIP
    echo "SKIP: $count" >"$log"
  elif "$function" "$@" >"$log" 2>&1 </dev/null; then
    status=PASS
    count=$(stage_count "$log")
    [[ -n $count ]] || { status=FAIL; count="nothing counted: no test run, no execution, no count in its log"; }
  else
    status=FAIL
    count=$(stage_count "$log")
    for folder in "${!stage_maker[@]}"; do
      [[ ${stage_maker[$folder]} == "$name" && ${stage_built[$folder]} == 0 ]] &&
        count="its build ($folder) failed"
    done
  fi
  [[ $status == PASS ]] || stage_failed=1
  local took=$((SECONDS - start))
  printf '%s %5s s  %s\n' "$status" "$took" "$count"
  stage_lines+=("$(printf '%-20s %-6s %5s s   %s' "$name" "$status" "$took" "$count")")
  if [[ $status == FAIL ]]; then
    echo "---- $name failed; what failed, from $log ----"
    stage_failure "$log"
    echo "----"
  fi
}

summary() {
  local result=PASS
  ((stage_failed)) && result=FAIL
  echo
  echo "======== summary: $result ($((SECONDS - stage_start)) s in all; logs in $logdir/) ========"
  printf '%-20s %-6s %7s   %s\n' stage result time count
  printf '%s\n' "${stage_lines[@]}"
  echo "RESULT: $result"
  [[ $result == PASS ]]
}
