# Shared by the test stages and the scripts that build: the one
# parallelism setting, configuring and building a folder with its output
# kept in a log that is shown only when the step fails, and the seconds
# the stage has taken. Sourced from the repo root; STAGE names the stage
# (or the script) in what these print.

stage_started=$(date +%s)

# How many jobs a build, a test run or a batch of checks runs at once:
# TOLVAN_JOBS, else one per core this process may run on (nproc follows
# taskset). Exported, so the libjpeg builds that CMake starts take it too.
export TOLVAN_JOBS="${TOLVAN_JOBS:-$(nproc)}"
tolvan_jobs="$TOLVAN_JOBS"

# stage_configure BUILD [CMAKE ARGUMENTS...]: the configure's own warning
# lines (a library built without its profile) are shown all the same. A new
# folder is built with Ninja where it is installed: it compiles a target's
# objects while the libraries that target links are still being built,
# where make waits for them, which keeps the cores busy; a folder already
# configured keeps the generator it has.
stage_configure() {
    local build=$1 generator=()
    shift
    mkdir -p "$build"
    [ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
    cmake -S . -B "$build" "${generator[@]}" "$@" >"$build/configure.log" 2>&1 \
        || { cat "$build/configure.log" >&2; echo "$STAGE: configure failed" >&2; return 1; }
    grep '^warning: ' "$build/configure.log" >&2 || true
}

# stage_build BUILD [TARGETS...]: every target when none is named.
stage_build() {
    local build=$1
    shift
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$build" -j"$tolvan_jobs" "${targets[@]}" >"$build/build.log" 2>&1 \
        || { tail -n 40 "$build/build.log" >&2; echo "$STAGE: build failed" >&2; return 1; }
}

# stage_hold FOLDER ... stage_release: FOLDER's lock (FOLDER/.stage-lock)
# held between them, by a stage that builds in a folder another stage owns
# (the cross stages' reference build and the memcheck and bench stages, in
# build/). scripts/test.sh holds it throughout the owner's stage (the linux
# stage) when it runs stages at once, so theirs waits for it.
stage_hold() {
    mkdir -p "$1"
    exec {stage_lock}>"$1/.stage-lock"
    flock "$stage_lock"
}
stage_release() {
    exec {stage_lock}>&-
}

# stage_configure_once BUILD: stage_configure, unless BUILD is configured
# already (its build then runs CMake again where a CMake file changed), so
# that a stage sharing the folder rewrites nothing in it.
stage_configure_once() {
    [ -f "$1/CMakeCache.txt" ] || stage_configure "$1"
}

stage_seconds() {
    echo $(( $(date +%s) - stage_started ))
}

# stage_suite_tests BUILD [CTEST ARGUMENTS...]: CTest in BUILD with each
# suite program started once, not once for each of its cases
# (TOLVAN_TEST_PROCESS=suite, tests/CMakeLists.txt), for runs where starting
# a program is dear (Valgrind, Wine, qemu); then every case is listed with
# its result (scripts/tools/case-report.py, given the arguments' -L, -LE,
# -R and -E selection). Fails when CTest or a case failed.
stage_suite_tests() {
    local build=$1 status=0 selection=() i
    shift
    local arguments=("$@")
    for ((i = 0; i < ${#arguments[@]}; i++)); do
        case "${arguments[i]}" in
        -L | -LE | -R | -E) selection+=("${arguments[i]}" "${arguments[i + 1]}"); i=$((i + 1)) ;;
        esac
    done
    rm -rf "$build/test-reports"
    TOLVAN_TEST_PROCESS=suite ctest --test-dir "$build" "$@" || status=1
    python3 scripts/tools/case-report.py "$build" "$STAGE" "${selection[@]}" || status=1
    return "$status"
}
