#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (the `fuzz` preset, into build/fuzz) and runs each
# for a bounded time on a scratch copy of its seed corpus (fuzz/corpus/<target>/), so the tree's
# corpus never grows. Fails when any harness crashes, naming the input that did it; the inputs
# and logs of a failed harness are kept in build/fuzz/findings/<target>/, and the scratch folder
# goes whatever happened.
#
#   FUZZ_SECONDS  seconds per harness (default 180)
#   FUZZ_TARGETS  the harnesses to run (default: all)
#   FUZZ_JOBS     harnesses run at once (default 1)
#   JOBS          build jobs (default: all cores)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${FUZZ_SECONDS:-180}
jobs=${FUZZ_JOBS:-1}
build_jobs=${JOBS:-$(nproc)}

# Debian's clang 14 brings libFuzzer's runtime in libclang-rt-14-dev.
have_libfuzzer() {
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null
}
if ! command -v clang++ >/dev/null || ! have_libfuzzer; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
    clang-14 clang libclang-rt-14-dev llvm-14
fi
if command -v llvm-symbolizer-14 >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
fi

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$build_jobs" --target fuzz_targets

targets=${FUZZ_TARGETS:-$(ls fuzz/corpus)}
findings="$root/build/fuzz/findings"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sayl-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "Fuzzing for ${seconds} s per harness"

run_one() {
  local target=$1 work="$scratch/$1"
  mkdir -p "$work/corpus" "$work/crashes" "$work/tmp"
  cp -R "fuzz/corpus/$target/." "$work/corpus/"
  # -timeout: an input that takes longer is a hang, reported like a crash. A harness that crashes
  # leaves its own scratch files behind, so they go into this harness's folder.
  local status=0
  TMPDIR="$work/tmp" "build/fuzz/fuzz/$target" "$work/corpus" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/crashes/" \
    >"$work/log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}

running=0
for target in $targets; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-30s %8s %12s %8s %8s %8s  %s\n' harness seconds executions cov ft corpus result
for target in $targets; do
  work="$scratch/$target"
  status=$(cat "$work/status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/log" | tail -1)
  # None when the harness crashed on a seed, before its first progress line.
  last=$(grep -E '^#[0-9]+' "$work/log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if [ "$status" != 0 ]; then
    kept="$findings/$target"
    rm -rf "$kept"
    mkdir -p "$kept"
    cp -R "$work/crashes" "$work/log" "$kept/"
    result="FAILED: $(ls "$kept"/crashes/* 2>/dev/null | head -1) (log: $kept/log)"
    failed=1
  fi
  printf '%-30s %8s %12s %8s %8s %8s  %s\n' "$target" "${time:--}" "${runs:--}" "${cov:--}" \
    "${ft:--}" "${corpus:--}" "$result"
done
if [ "$failed" != 0 ]; then
  echo "Reproduce with: build/fuzz/fuzz/<harness> <input>; make the input a case of the tests."
fi
exit "$failed"
