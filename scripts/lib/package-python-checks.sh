# The package stage's checks of the Python module, sourced by
# scripts/stages/test-package.sh (which gives fail, inside, $root, $scratch,
# $sample, $out and $version). The system's python3 imports tolvan from an
# unpacked package, from the installed .deb, or from the wheel installed
# in a fresh virtual environment, with no module path given: the picture
# must be the packaged tolvan's, the module found inside the package, and
# the README's Python example must run as written, its thumbnail the
# packaged tolvan thumb's.

python3_program=/usr/bin/python3
python_files=()
for file in "$root"/python/tolvan/*.py; do python_files+=("$(basename "$file")"); done

# python_files_in LABEL FOLDER [KIT_FILE]: the package's Python files are
# the source's, and the kit library (tolvan_kit.so unless KIT_FILE) is
# beside them.
python_files_in() {
    local file
    for file in "${python_files[@]}" py.typed; do
        cmp -s "$2/$file" "$root/python/tolvan/$file" || fail "$1: the Python module's $file is missing or differs"
    done
    [ -s "$2/${3:-tolvan_kit.so}" ] || fail "$1: the Python module's kit library ${3:-tolvan_kit.so} is missing"
}

# [PYTHON=...] python_uses LABEL WORK PREFIX PICTURE [PYTHONPATH]: in WORK, with only
# PYTHONPATH (if given) on Python's path, a one-line import and load prints the
# fitted width; the picture equals PICTURE (the packaged tolvan's load of
# the sample at 100x100); the module it found lies inside PREFIX; the
# README's Python example runs as written, its thumbnail the bytes of the
# packaged `tolvan thumb --format bmp` (PREFIX/bin/tolvan).
# PYTHON (default the system's python3) runs them; TOOL_PREFIX, when
# given, holds bin/tolvan instead of PREFIX.
python_uses() {
    local label="$1" work="$2" prefix="$3" picture="$4"
    local python=(env -u PYTHONPATH -u LD_LIBRARY_PATH PYTHONDONTWRITEBYTECODE=1)
    [ -z "${5:-}" ] || python+=(PYTHONPATH="$5")
    python+=("${PYTHON:-$python3_program}")
    mkdir -p "$work"
    cp "$sample" "$work/testimg.jpg"
    cp "$sample" "$work/photo.jpg"
    local width found
    width="$(cd "$work" && "${python[@]}" -c "import tolvan; print(tolvan.load('testimg.jpg', (100, 100)).width)")" ||
        { fail "$label: python3 -c 'import tolvan; ...' failed"; return; }
    [ "$width" = "$(od -An -tu4 -j18 -N4 "$picture" | tr -d ' ')" ] ||
        fail "$label: tolvan.load gave a width of $width"
    found="$(cd "$work" && "${python[@]}" -c "import tolvan
tolvan.load('testimg.jpg', (100, 100)).save_bmp('python.bmp')
print(tolvan.default_module().path)")" || { fail "$label: the Python module's load"; return; }
    cmp -s "$work/python.bmp" "$picture" || fail "$label: tolvan.load gave other bytes than the packaged tolvan"
    inside "$prefix" "$found" || fail "$label: the module Python found ($found)"
    bash "$root/examples/doc-examples.sh" "$work" "$root"
    local said
    said="$(cd "$work" && "${python[@]}" python_host.py)" ||
        { fail "$label: the README's Python example failed"; return; }
    grep -q "^69 the JPEG library failed" <<<"$said" || fail "$label: the README's Python example said: $said"
    for file in photo.bmp copy.jpg thumb.bmp made.jpg grey.jpg; do
        [ -s "$work/$file" ] || fail "$label: the README's Python example wrote no $file"
    done
    (cd "$work" && "${TOOL_PREFIX:-$prefix}/bin/tolvan" -q thumb --format bmp -o thumb-reference photo.jpg) &&
        cmp -s "$work/thumb.bmp" "$work/thumb-reference/photo.bmp" ||
        fail "$label: tolvan.thumbnail gave other bytes than the packaged tolvan thumb"
    echo "package test: $label: python3 imported tolvan from the package, found its module inside," \
        "ran the README's example"
}

# python_installed_debs TOLVAN_DEB PYTHON_DEB PICTURE: both packages
# installed with dpkg -i in a private mount namespace, over throwaway
# layers on /usr, /var and /etc, so neither the system nor another dpkg
# running meanwhile is touched; then python3 imports tolvan with nothing
# set, as a user of the installed packages does, the README's hosts are
# built against them (readme_installed), and removing python3-tolvan
# leaves no byte-compiled file behind.
python_installed_debs() {
    local layers="$scratch/installed-layers" work="$scratch/installed-python"
    local steps="$scratch/installed-debs.sh"
    rm -rf "$layers" "$work" && mkdir -p "$work"
    local as_root=()
    [ "$(id -u)" = 0 ] || as_root=(sudo)
    # What runs inside the namespace: the checks above, then these steps.
    {
        declare -f fail inside python_uses readme_installed readme_run readme_modules
        declare -p root sample python3_program scratch readme readme_reference version
        cat <<'STEPS'
failures=()
layers="$1" work="$2"
for tree in usr var etc; do
    mkdir -p "$layers/$tree/upper" "$layers/$tree/work"
    mount -t overlay overlay -o "lowerdir=/$tree,upperdir=$layers/$tree/upper,workdir=$layers/$tree/work" \
        "/$tree" || exit 3
done
dpkg -i "$3" "$4" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 4; }
python_uses deb-installed "$work" /usr "$5"
readme_installed
[ -d /usr/lib/python3/dist-packages/tolvan/__pycache__ ] || fail "deb-installed: postinst compiled nothing"
dpkg -r python3-tolvan >>"$work/dpkg.log" 2>&1 || fail "deb-installed: dpkg -r python3-tolvan"
[ ! -e /usr/lib/python3/dist-packages/tolvan ] || fail "deb-installed: python3-tolvan left files behind"
[ ${#failures[@]} -eq 0 ]
STEPS
    } >"$steps"
    local status=0
    "${as_root[@]}" unshare --mount --propagation private bash "$steps" "$layers" "$work" "$1" "$2" "$3" ||
        status=$?
    case "$status" in
        0) ;;
        3) fail "deb-installed: no private mount namespace with overlays here (needs root)" ;;
        4) fail "deb-installed: dpkg -i failed" ;;
        *) fail "deb-installed: the Python module of the installed packages" ;;
    esac
    rm -rf "$layers"
}

# python_wheel_installed WHEEL TOOL_PREFIX PICTURE: the wheel installed with
# pip install --no-index into a fresh virtual environment, whose python
# then finds the module inside the installed package and runs the README's
# example as written (its thumbnail held to TOOL_PREFIX/bin/tolvan's).
python_wheel_installed() {
    local venv="$scratch/wheel-venv" work="$scratch/wheel-python"
    rm -rf "$venv" "$work"
    "$python3_program" -m venv "$venv" || { fail "wheel: python3 -m venv"; return; }
    "$venv/bin/pip" install -q --no-index "$1" >"$scratch/wheel-pip.log" 2>&1 ||
        { cat "$scratch/wheel-pip.log" >&2; fail "wheel: pip install --no-index"; return; }
    local site
    site="$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')"
    python_files_in wheel "$site/tolvan"
    [ -s "$site/tolvan/TOLVAN.so" ] || fail "wheel: TOLVAN.so is not inside the package"
    PYTHON="$venv/bin/python" TOOL_PREFIX="$2" python_uses wheel "$work" "$venv" "$3"
}
