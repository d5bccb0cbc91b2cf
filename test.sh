#!/usr/bin/env bash
# Builds and runs every test: the normal build with all tests (window tests under Xvfb), a build
# with AddressSanitizer and UndefinedBehaviorSanitizer running the tests that need no display, a
# ThreadSanitizer build of the thread tests, and a bounded run of every fuzz target.
#   FUZZ_SECONDS  seconds per fuzz target (default 20)
#   JOBS          parallel build and test jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")"
./tools/ensure-deps.sh
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Relative paths in the cache keys, so that clones and work trees share one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

step() { printf '\n==== %s ====\n' "$*"; }

step "build (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"

step "configure a copy placed under a folder named gui"
# The source lists must not depend on the folders above the clone (a "gui" or "app/main" there).
placed=$(mktemp -d)
trap 'rm -rf "$placed"' EXIT
mkdir -p "$placed/gui/app/main/pelmora"
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C "$placed/gui/app/main/pelmora"
cmake -S "$placed/gui/app/main/pelmora" -B "$placed/build" -G Ninja >"$placed/configure.log" 2>&1 ||
  { cat "$placed/configure.log"; exit 1; }
grep -q 'SpeedButton.cpp' "$placed/build/build.ninja" && grep -q 'PelmoraMain.cpp' "$placed/build/build.ninja" ||
  { echo "a copy under gui/app/main lost sources"; exit 1; }

step "tests"
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$JOBS")

step "sanitizer build (address, undefined)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELMORA_GUI=OFF -DPELMORA_BENCH=OFF \
  -DPELMORA_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$JOBS"
step "tests under sanitizers"
(cd build-asan && ctest --output-on-failure -j "$JOBS" -L nodisplay)

if grep -qsw TSAN tests/*/CMakeLists.txt; then
  step "thread sanitizer build"
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_GUI=OFF -DPELMORA_BENCH=OFF \
    -DPELMORA_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j "$JOBS"
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$JOBS" -L tsan)
fi

if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  step "fuzz targets (${FUZZ_SECONDS}s each)"
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DPELMORA_GUI=OFF -DPELMORA_BENCH=OFF -DPELMORA_FUZZ=ON \
    -DPELMORA_SANITIZE=address,undefined >/dev/null
  cmake --build build-fuzz -j "$JOBS" --target fuzzers
  pids=()
  for f in build-fuzz/bin/fuzz_*; do
    name=$(basename "$f")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=tests/fuzz/seeds/${name#fuzz_}
    [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
    (cd build-fuzz/bin && "./$name" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 \
       -print_final_stats=0 "../corpus/$name" >"../$name.log" 2>&1) &
    pids+=("$!:$name")
  done
  failed=0
  for p in "${pids[@]}"; do
    if ! wait "${p%%:*}"; then
      echo "fuzz target ${p#*:} failed:"; tail -n 40 "build-fuzz/${p#*:}.log"; failed=1
    else
      echo "fuzz target ${p#*:}: ok"
    fi
  done
  [ $failed -eq 0 ]
fi

step "all tests passed"
