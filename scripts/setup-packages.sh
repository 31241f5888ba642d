#!/usr/bin/env bash
# Installs the Debian packages a set of work needs:
#   setup-packages.sh [demo|package|all] [TARGET...] [--list|--check]
# demo: the Linux build of the module and the reference host (with Little
#   CMS, liblcms2-dev, for its colour management), and gnuplot for the
#   demo's picture sheet; nothing else (the module's library is
#   built with gcc when clang is absent, to the same bytes, and the build
#   says it is without its profile).
# package: what scripts/package.sh needs to make the packages of the
#   TARGETs (linux-x86_64, linux-aarch64, win32, win64; all of them by
#   default, the Windows ones left out under TOLVAN_SKIP_WIN32=1): the
#   Linux build (with Little CMS, liblcms2-dev, for the reference host's
#   colour management); for linux-x86_64 clang, llvm and clang's profile runtime
#   (the released library is built with clang and PGO); for both Linux
#   targets dpkg-dev (dpkg-shlibdeps) and python3 with Debian's pip,
#   setuptools and wheel (the Python wheel, made with nothing fetched); for
#   linux-aarch64 the aarch64 cross compiler and its sysroot; for win32 and
#   win64 their mingw-w64 toolchain and zip; nothing to test the packages
#   with (lintian, Wine, qemu-user).
# all (the default, for the test command): also Ninja (the stages build
#   with it where it is installed), the test and benchmark libraries,
#   libjpeg-turbo's tools (the benchmark compares with them), what the
#   thumbnail benchmark measures against
#   (vipsthumbnail, Pillow), clang and llvm (llvm-profdata for the
#   library's profile-guided build, libFuzzer), Valgrind, python3 (the
#   Python module's suites and package checks) with numpy and Dask's
#   distributed scheduler (the suites of the arrays and the cluster
#   example), pip, setuptools, wheel and venv (the wheel, made and
#   installed in a fresh virtual environment), the packaging tools, the
#   aarch64 cross compiler and qemu-user (aarch64 programs run under
#   qemu-user with the cross sysroot, no architecture added for them, so
#   they come even with TOLVAN_SKIP_WIN32=1: the package stage builds the
#   arm64 packages either way) and, unless TOLVAN_SKIP_WIN32=1, the
#   mingw-w64 toolchains, Wine and the i386 target: the cross compilers
#   are the versioned gcc-12 ones (the unversioned packages of different
#   targets conflict); i386 programs run natively on the i386 libc,
#   libstdc++ and libjpeg 6.2 (the architecture Wine's 32-bit part already
#   needs).
# --list prints the packages the set asks for and installs nothing;
# --check prints those missing and installs nothing (status 1 when some are
# missing, 3 when this is no Debian system to ask).
# Idempotent: packages already present are not fetched again.
set -euo pipefail

set_name="${1:-all}"
case "$set_name" in demo | package | all) ;; *) echo "setup: unknown set '$set_name' (demo, package, all)" >&2; exit 2 ;; esac
[ $# -eq 0 ] || shift
mode=install targets=()
for arg in "$@"; do
    case "$arg" in
        --list) mode=list ;;
        --check) mode=check ;;
        linux-x86_64 | linux-aarch64 | win32 | win64)
            [ "$set_name" = package ] || { echo "setup: only the package set takes targets" >&2; exit 2; }
            targets+=("$arg")
            ;;
        *) echo "setup: unknown target '$arg' (linux-x86_64, linux-aarch64, win32, win64)" >&2; exit 2 ;;
    esac
done
if [ "$set_name" = package ] && [ ${#targets[@]} -eq 0 ]; then
    targets=(linux-x86_64 linux-aarch64)
    [ "${TOLVAN_SKIP_WIN32:-0}" = 1 ] || targets+=(win32 win64)
fi

want_demo=(cmake g++ make pkg-config liblcms2-dev gnuplot-nox)
want_package=(cmake g++ make pkg-config liblcms2-dev)
want_package_linux_x86_64=(clang llvm libclang-rt-14-dev dpkg-dev python3 python3-pip python3-setuptools python3-wheel)
want_package_linux_aarch64=(dpkg-dev python3 python3-pip python3-setuptools python3-wheel
    g++-12-aarch64-linux-gnu libc6-dev-arm64-cross)
want_package_win32=(g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686 zip)
want_package_win64=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 zip)
want_tests=(ninja-build pkg-config libgtest-dev googletest libgmock-dev libbenchmark-dev libjpeg-turbo-progs libjpeg62-turbo valgrind strace
    clang libclang-rt-14-dev libfuzzer-14-dev llvm
    dpkg-dev lintian man-db zip unzip file python3 python3-numpy python3-distributed
    python3-pip python3-setuptools python3-wheel python3-venv
    g++-12-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user)
# What bench/run-thumb-bench.sh measures TOLVAN's thumbnails against, and
# Ghostscript's colour profiles, which its colour part tags photos with.
want_bench=(libvips-tools python3-pil python3-numpy libgs10-common)
want_win32=(g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686
    wine wine32:i386)
want_cross=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
    g++-12-i686-linux-gnu libc6-dev-i386-cross libc6:i386 libstdc++6:i386 libjpeg62-turbo:i386)

sudo_if_needed() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
add_missing() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$p")
    done
}

wanted=()
with_win32=0
case "$set_name" in
    demo) wanted=("${want_demo[@]}") ;;
    package)
        wanted=("${want_package[@]}")
        for target in "${targets[@]}"; do
            declare -n target_wants="want_package_${target//-/_}"
            wanted+=("${target_wants[@]}")
        done
        ;;
    all)
        wanted=("${want_demo[@]}" "${want_tests[@]}" "${want_bench[@]}")
        [ "${TOLVAN_SKIP_WIN32:-0}" = 1 ] || { with_win32=1; wanted+=("${want_win32[@]}" "${want_cross[@]}"); }
        ;;
esac
# Each package once, in the order first asked for.
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++')
if [ "$mode" = list ]; then
    echo "${wanted[*]}"
    exit 0
fi
if [ "$mode" = check ]; then
    command -v dpkg-query >/dev/null || exit 3
    add_missing "${wanted[@]}"
    [ ${#missing[@]} -eq 0 ] || { echo "${missing[*]}"; exit 1; }
    exit 0
fi

if [ "$with_win32" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    sudo_if_needed dpkg --add-architecture i386
fi
add_missing "${wanted[@]}"

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo_if_needed apt-get update -q
sudo_if_needed apt-get install -y -q --no-install-recommends "${missing[@]}"
