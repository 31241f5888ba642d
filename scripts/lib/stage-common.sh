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
# lines (a library built without its profile) are shown all the same.
stage_configure() {
    local build=$1
    shift
    mkdir -p "$build"
    cmake -S . -B "$build" "$@" >"$build/configure.log" 2>&1 \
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

stage_seconds() {
    echo $(( $(date +%s) - stage_started ))
}
