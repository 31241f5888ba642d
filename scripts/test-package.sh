#!/usr/bin/env bash
# The package stage: makes every package with scripts/package.sh and meets
# each one as a user does. Each is unpacked (the .deb with dpkg -x) into an
# empty folder; an example host (examples/package_host, shipped in the
# tarball and the zip) is built against what it holds alone, with
# find_package and with pkg-config (the zip's with the mingw toolchain, run
# under Wine), and loads and saves a picture, whose bytes must equal what
# the packaged tolvan gives. Every path the CMake package, the pkg-config
# file and the hosts resolve must lie inside the unpacked folder. lintian
# must report no error on the .deb, and the manual page must format without
# a warning. TOLVAN_SKIP_WIN32=1 leaves out the Windows zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/out/packages"
scratch="$root/build-package/test"
version="$(sed -n 's/^#define TOLVAN_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' include/tolvan.h | paste -sd.)"
failures=()
fail() { echo "package test: $*" >&2; failures+=("$1"); }

rm -rf "$scratch" && mkdir -p "$scratch"
sample="$scratch/testimg.jpg"
tar -xzOf .deps/jpegsrc-9f.tar.gz jpeg-9f/testimg.jpg >"$sample"
bash scripts/package.sh linux-x86_64 "$out"
[ "${TOLVAN_SKIP_WIN32:-0}" = 1 ] || bash scripts/package.sh win32 "$out"

# inside FOLDER PATH...: every path lies inside FOLDER once resolved.
inside() {
    local folder path
    folder="$(realpath "$1")"
    shift
    for path in "$@"; do
        case "$(realpath -m "$path")/" in
            "$folder"/*) ;;
            *) echo "package test: $path lies outside $folder" >&2; return 1 ;;
        esac
    done
}

# check_unix_tree LABEL PREFIX PKGCONFIG_DIR: find_package and pkg-config
# hosts built against PREFIX alone, run, and checked against its tolvan.
check_unix_tree() {
    local label="$1" prefix="$2" pcdir="$3" work="$scratch/$1"
    mkdir -p "$work"
    local example="$prefix/share/doc/tolvan/example"
    [ -d "$example" ] || example="$root/examples/package_host"  # the .deb ships no sources
    # find_package, with nothing but this prefix to find.
    if ! cmake -S "$example" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF >"$work/cmake.log" 2>&1 ||
        ! cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
        fail "$label: find_package build" && cat "$work/cmake.log" >&2 && return
    fi
    mapfile -t resolved < <(sed -n 's/^-- TOLVAN path: //p' "$work/cmake.log")
    [ ${#resolved[@]} -ge 4 ] || fail "$label: the CMake package resolved too little: ${resolved[*]}"
    inside "$prefix" "${resolved[@]}" || fail "$label: CMake package paths"
    # pkg-config, seeing only this prefix's file.
    local cflags module
    cflags="$(PKG_CONFIG_LIBDIR="$pcdir" pkg-config --cflags tolvan)"
    module="$(PKG_CONFIG_LIBDIR="$pcdir" pkg-config --variable=module tolvan)"
    inside "$prefix" "${cflags#-I}" "$module" || fail "$label: pkg-config paths"
    [ -f "$module" ] || fail "$label: pkg-config's module $module is missing"
    # shellcheck disable=SC2046,SC2086
    cc -std=c99 -O2 -Wall -Wextra -Werror $cflags -DTOLVAN_HOST_INSTALLED_MODULE="\"$module\"" \
        "$example/package_host.c" -o "$work/pkgconfig_host" $(PKG_CONFIG_LIBDIR="$pcdir" pkg-config --libs tolvan) ||
        fail "$label: pkg-config build"

    "$prefix/bin/tolvan" load --max 100x100 "$sample" "$work/tolvan.bmp" 2>/dev/null || fail "$label: packaged tolvan load"
    "$prefix/bin/tolvan" save "$work/tolvan.bmp" "$work/tolvan.jpg" 2>/dev/null || fail "$label: packaged tolvan save"
    local version_text
    version_text="$("$prefix/bin/tolvan" --version)"
    grep -q "^module $version (" <<<"$version_text" || fail "$label: tolvan --version: $version_text"
    inside "$prefix" "$(sed -n 's/^module [^ ]* (\(.*\))$/\1/p' <<<"$version_text")" || fail "$label: the module tolvan loads"
    local host
    for host in "$work/cmake/package_host" "$work/pkgconfig_host"; do
        local line
        line="$("$host" "$sample" "$work/host.jpg")" || { fail "$label: $(basename "$host") failed"; continue; }
        inside "$prefix" "$(sed -n 's/^module: //p' <<<"$line")" || fail "$label: $(basename "$host")'s module"
        cmp -s "$work/host.jpg" "$work/tolvan.jpg" || fail "$label: $(basename "$host") wrote other bytes than tolvan"
    done
    echo "package test: $label: find_package and pkg-config hosts built from the package alone, ran, stayed inside"
}

echo "package test: the tarball"
mkdir -p "$scratch/tarball"
tar -xzf "$out/tolvan-$version-linux-x86_64.tar.gz" -C "$scratch/tarball"
tree="$scratch/tarball/tolvan-$version-linux-x86_64"
check_unix_tree tarball "$tree" "$tree/lib/pkgconfig"
for file in lib/tolvan/TOLVAN.so bin/tolvan; do
    sections="$(readelf -S "$tree/$file")"  # whole, so that grep -q cannot cut readelf short
    grep -q '\.debug_info' <<<"$sections" && fail "tarball: $file is not stripped"
    grep -q '\.gnu_debuglink' <<<"$sections" || fail "tarball: $file has no debug link"
    [ -f "$(dirname "$tree/$file")/.debug/$(basename "$file").debug" ] || fail "tarball: $file's debug file is missing"
done

echo "package test: the Debian package"
lintian_log="$scratch/lintian.txt"
lintian --show-overrides "$out/tolvan_${version}-1_amd64.deb" 2>&1 | grep -v '^running with root' | tee "$lintian_log" || true
grep -q '^E:' "$lintian_log" && fail "lintian reports errors"
overrides="$(grep -c '^O:' "$lintian_log" || true)"
[ "$overrides" -le 1 ] || fail "lintian: more overrides than embedded-library"
mkdir -p "$scratch/deb"
dpkg -x "$out/tolvan_${version}-1_amd64.deb" "$scratch/deb"
check_unix_tree deb "$scratch/deb/usr" "$scratch/deb/usr/lib/x86_64-linux-gnu/pkgconfig"

echo "package test: the manual page"
man_warnings="$(zcat "$scratch/deb/usr/share/man/man1/tolvan.1.gz" >"$scratch/tolvan.1" &&
    MANWIDTH=80 man --warnings -l "$scratch/tolvan.1" 2>&1 >"$scratch/tolvan.1.txt")"
[ -z "$man_warnings" ] || fail "man -l warns: $man_warnings"
man_text="$(tr -s ' \n' '  ' <"$scratch/tolvan.1.txt")"
for option in --module --max --quiet --strict --help --version "EXIT STATUS" EXAMPLES \
    "based in part on the work of the Independent JPEG Group"; do
    grep -q -- "$option" <<<"$man_text" || fail "the manual page does not tell of $option"
done

if [ "${TOLVAN_SKIP_WIN32:-0}" != 1 ]; then
    echo "package test: the Windows zip"
    mkdir -p "$scratch/zip"
    (cd "$scratch/zip" && unzip -q "$out/tolvan-$version-win32.zip")
    ztree="$scratch/zip/tolvan-$version-win32"
    for file in bin/TOLVAN.dll bin/tolvan.exe include/tolvan.h include/tolvan_host.h lib/TOLVAN.def \
        lib/libTOLVAN.dll.a example/package_host.c share/doc/tolvan/README.md share/doc/tolvan/LICENSE \
        share/doc/tolvan/THIRD-PARTY-NOTICES.txt share/doc/tolvan/CHANGELOG.md; do
        [ -f "$ztree/$file" ] || fail "zip: $file is missing"
    done
    work="$scratch/zip-host"
    if cmake -S "$ztree/example" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/win32.cmake" \
        -DTOLVAN_DIR="$ztree/lib/cmake/TOLVAN" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        >"$work.log" 2>&1 && cmake --build "$work" >>"$work.log" 2>&1; then
        mapfile -t resolved < <(sed -n 's/^-- TOLVAN path: //p' "$work.log")
        inside "$ztree" "${resolved[@]}" || fail "zip: CMake package paths"
        . scripts/wine-env.sh "$root/build-package/wineprefix"
        wine "$ztree/bin/tolvan.exe" load --max 100x100 "$sample" "$work/tolvan.bmp" 2>/dev/null &&
            wine "$ztree/bin/tolvan.exe" save "$work/tolvan.bmp" "$work/tolvan.jpg" 2>/dev/null || fail "zip: tolvan.exe"
        for host in package_host linked/linked_host; do
            wine "$work/$host.exe" "$sample" "$work/host.jpg" >"$work/host.out" 2>&1 || fail "zip: $host.exe failed"
            cmp -s "$work/host.jpg" "$work/tolvan.jpg" || fail "zip: $host.exe wrote other bytes than tolvan.exe"
            if [ "$host" = package_host ]; then
                # It found the module the CMake package named, in the zip.
                found="$(sed -n 's/^module: //p' "$work/host.out" | tr -d '\r')"
                inside "$ztree" "$(winepath -u "$found" 2>/dev/null)" || fail "zip: package_host's module ($found)"
            fi
        done
        wineserver -w || true
        echo "package test: zip: find_package host and import-library host built from the zip alone, ran under Wine"
    else
        fail "zip: example host build" && cat "$work.log" >&2
    fi
    # The version resource's strings are UTF-16.
    resource="$(strings -el "$ztree/bin/TOLVAN.dll")"
    for text in "FileVersion" "$version" "ProductName" "LegalCopyright" \
        "This software is based in part on the work of the Independent JPEG Group."; do
        grep -qF "$text" <<<"$resource" || fail "zip: TOLVAN.dll's version resource lacks $text"
    done
fi

if [ ${#failures[@]} -ne 0 ]; then
    echo "package: FAILED: ${failures[*]}"
    exit 1
fi
echo "package: passed (tarball, .deb with lintian, ${TOLVAN_SKIP_WIN32:+no }zip; hosts from each package alone)"
