#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the plain build in build/; the engine, preset,
# processor and editor tests under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/; the
# audio-and-message-thread test under ThreadSanitizer in build-tsan/; and, when clang is installed,
# each libFuzzer target for a bounded time in build-fuzz/ (HX_FUZZ_SECONDS each, default 60). The
# tests run on a private X display (scripts/with-display.sh), where the editor's windows open.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/setup-debian.sh"

# Configures (once) the build directory $1 with the CMake options up to "--", then builds the targets
# after it. Only those targets: the sanitizer builds compile JUCE again, the costly part.
hx_build_targets() {
    local dir="$root/$1"
    shift
    local options=()
    while [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_BUILD_BENCHMARKS=OFF "${options[@]}"
    fi
    cmake --build "$dir" --parallel 2 --target "$@"
}

# Runs the tests of the executables built in $1 on a display of their own; tests of executables not
# built there are skipped.
hx_ctest() {
    (cd "$root/$1" && bash "$root/scripts/with-display.sh" ctest --output-on-failure --parallel 2 \
        --exclude-regex '_NOT_BUILT$')
}

hx_install_missing_packages
hx_build
hx_ctest build

# Any sanitizer report fails the test that triggered it.
export ASAN_OPTIONS="abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

hx_build_targets build-asan -DHX_SANITIZE=address,undefined -- hx_engine_tests hx_presets_tests hx_plugin_tests \
    hx_editor_tests
hx_ctest build-asan

hx_build_targets build-tsan -DHX_SANITIZE=thread -DHX_SANITIZE_JUCE=ON -- hx_thread_tests
hx_ctest build-tsan

# Each libFuzzer target over its checked-in seeds for a bounded time. What it finds on the way goes
# to a scratch corpus in the build tree; a crash, a sanitizer report or an input that runs longer
# than ten seconds fails the run and leaves the input in build-fuzz/ to become a regular test.
if command -v clang++ > /dev/null; then
    hx_build_targets build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHX_BUILD_TESTS=OFF \
        -DHX_SANITIZE=address,undefined -DHX_SANITIZE_JUCE=ON -DHX_BUILD_FUZZERS=ON -- hx_fuzz_state hx_fuzz_preset_file
    mkdir -p "$root/build-fuzz/test-home"
    for target in state preset-file; do
        scratch="$root/build-fuzz/corpus/$target"
        mkdir -p "$scratch"
        HOME="$root/build-fuzz/test-home" "$root/build-fuzz/fuzz/hx_fuzz_${target//-/_}" \
            -max_total_time="${HX_FUZZ_SECONDS:-60}" -timeout=10 -artifact_prefix="$root/build-fuzz/" \
            "$scratch" "$root/fuzz/corpus/$target"
    done
fi
