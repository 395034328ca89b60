#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# with their seed corpora and runs every target for a bounded time, FUZZ_PARALLEL
# targets at a time.
# Any crash, hang, leak, out-of-memory or broken promise of a target fails the
# run; the input that caused it is left under $BUILD_DIR/fuzz/runs/<target>/.
# Keep such an input under tests/data/fuzz-regressions/<target>/ so that
# FuzzRegressionTest runs it from then on (those inputs also seed the fuzzers).
#
#   fuzz/run-fuzzers.sh [seconds per target]     (default 60, or $FUZZ_SECONDS)
#   BUILD_DIR     build folder (default build-fuzz)
#   FUZZ_TARGETS  the targets to run (default: all)
#   FUZZ_JOBS     processes per target (libFuzzer -fork; default 1)
#   FUZZ_PARALLEL targets run at the same time (default: all of them; on a
#                 machine of two cores, 2 keeps each target on a core of its own)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
BUILD_DIR=${BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-1}
parallel=${FUZZ_PARALLEL:-0}

PACKAGES="cmake ninja-build clang libclang-rt-dev pkg-config zlib1g-dev libexpat1-dev libssl-dev libicu-dev libsodium-dev libargon2-dev nlohmann-json3-dev"
# shellcheck disable=SC2086 # the list of packages
tools/ensure-packages.sh $PACKAGES

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DKESTROVA_FUZZ=ON -DKESTROVA_TESTS=OFF -DKESTROVA_GUI=OFF \
    -DKESTROVA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target fuzzers

bin="$BUILD_DIR/fuzz"
runs="$bin/runs"
# The corpora grown by earlier runs stay; their logs and findings go.
mkdir -p "$runs"
find "$runs" -mindepth 2 -maxdepth 2 ! -name corpus -exec rm -rf {} +
targets=${FUZZ_TARGETS:-$(cd "$bin" && ls -- *Fuzz)}

# Committed inputs that seed a target besides the generated ones.
extra_seeds() {
    regressions="tests/data/fuzz-regressions/$1"
    [ -d "$regressions" ] && echo "$regressions"
    case "$1" in
    DataDocumentFuzz | XmlParserFuzz) echo tests/data/documents ;;
    FormsFileFuzz) echo tests/data/forms ;;
    LanguageFileFuzz) echo tests/data/lang ;;
    KdbxFuzz | CsvFuzz) echo tests/data/import ;;
    esac
    return 0
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "Fuzzing for ${seconds}s each: $(echo $targets)"
running=0
for t in $targets; do
    if [ "$parallel" -gt 0 ] && [ "$running" -ge "$parallel" ]; then
        wait
        running=0
    fi
    running=$((running + 1))
    mkdir -p "$runs/$t/corpus"
    options="-max_total_time=$seconds -timeout=20 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1"
    case "$t" in
    DataDocumentFuzz | ItemFragmentFuzz | FormsFileFuzz | XmlParserFuzz | UnlockFuzz) options="$options -dict=fuzz/xml.dict" ;;
    esac
    [ "$jobs" -gt 1 ] && options="$options -fork=$jobs -ignore_crashes=0"
    seeds="$bin/seeds/$t"
    [ -d "$seeds" ] || seeds=""
    # shellcheck disable=SC2046,SC2086
    (
        set +e
        "$bin/$t" $options -artifact_prefix="$runs/$t/" "$runs/$t/corpus" $seeds $(extra_seeds "$t") \
            >"$runs/$t/log" 2>&1
        echo $? >"$runs/$t/status"
        times >"$runs/$t/times"
    ) &
done
wait

passed=0
failed=0
printf '%-18s %12s %10s  %s\n' target executions cpu-s result
for t in $targets; do
    status=$(cat "$runs/$t/status")
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t/log" | tail -n 1)
    cpu=$(sed -n 2p "$runs/$t/times" | awk '{
        n = split($0, f, " "); s = 0
        for (i = 1; i <= n; i++) { split(f[i], p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] }
        printf "%.0f", s }')
    artifacts=$(cd "$runs/$t" && ls -- crash-* leak-* timeout-* oom-* 2>/dev/null || true)
    slow=$(cd "$runs/$t" && ls -- slow-unit-* 2>/dev/null || true)
    [ -n "$slow" ] && echo "note: $t kept slow inputs: $(echo $slow)"
    if [ "$status" -eq 0 ] && [ -z "$artifacts" ]; then
        passed=$((passed + 1))
        result=ok
    else
        failed=$((failed + 1))
        result="FAILED (exit $status) $(echo $artifacts)"
    fi
    printf '%-18s %12s %10s  %s\n' "$t" "${execs:-?}" "${cpu:-?}" "$result"
done
for t in $targets; do
    if [ "$(cat "$runs/$t/status")" -ne 0 ]; then
        echo "---- $t (log: $runs/$t/log)"
        grep -E 'ERROR|SUMMARY|fuzz oracle|Test unit written|==[0-9]+==' "$runs/$t/log" | head -n 20
    fi
done
if [ "$failed" -eq 0 ]; then
    echo "fuzzing: all $passed targets ran clean"
else
    echo "fuzzing: $failed of $((passed + failed)) targets FAILED"
fi
[ "$failed" -eq 0 ]
