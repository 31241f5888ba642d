#!/usr/bin/env bash
# The package stage: makes every package with scripts/package.sh and meets
# each one as a user does. Each is unpacked (the .deb with dpkg -x) into an
# empty folder; an example host (examples/package_host, shipped in every
# package) is built against what it holds alone, with find_package and
# with nothing but pkg-config's flags (the arm64 ones with the aarch64
# cross compiler, run under qemu-user; the zips' with the mingw toolchain
# of their width, run under Wine), finds the module by the path the package
# gave it, and loads and saves a picture, whose bytes must equal what the
# packaged tolvan gives. Every path the CMake package, the pkg-config file
# and the hosts resolve must lie inside the unpacked folder. The
# installed-package files and commands of the README and docs/ run as
# written against the x86-64 tarball, the installed .deb and both zips.
# lintian must report no error on either .deb, and the manual page must
# format without a warning and name the paths the .deb installs. The
# Python module is met in each package too
# (scripts/lib/package-python-checks.sh), python3-tolvan installed, and the
# wheel installed in a fresh virtual environment. TOLVAN_SKIP_WIN32=1
# leaves out the Windows zips.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
out="$root/out/packages"
scratch="$root/build-package/test"
version="$(sed -n 's/^#define TOLVAN_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' include/tolvan.h | paste -sd.)"
failures=()
fail() { echo "package test: $*" >&2; failures+=("$1"); }

rm -rf "$scratch" && mkdir -p "$scratch"
echo "package: making the packages asks for: $(bash scripts/setup-packages.sh package --list)"
sample="$scratch/testimg.jpg"
tar -xzOf third_party/jpegsrc-9f.tar.gz jpeg-9f/testimg.jpg >"$sample"
linux_targets=(x86_64 aarch64)
windows_targets=(win32 win64)
[ "${TOLVAN_SKIP_WIN32:-0}" = 1 ] && windows_targets=()
# The Linux and the Windows packages are made at once, so that one's serial
# steps (configuring, libjpeg's configure script, packing) overlap the
# other's compiling; both Linux targets write python3-tolvan, so they take
# turns. The libjpeg tarball is put in place first, for both.
bash scripts/libjpeg/fetch-libjpeg.sh
(for machine in "${linux_targets[@]}"; do bash scripts/package.sh "linux-$machine" "$out" || exit 1; done) &
linux_packages=$!
made=0
for target in "${windows_targets[@]}"; do
    bash scripts/package.sh "$target" "$out" || { made=1; break; }
done
wait "$linux_packages" || made=1
[ "$made" -eq 0 ] || { echo "package: FAILED: a package could not be made"; exit 1; }

source scripts/lib/package-python-checks.sh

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

# use_machine x86_64|aarch64: how a host for that machine is built and run
# here. The aarch64 one is cross-compiled with the project's toolchain file
# (its compiler for pkg-config's flags) and run under qemu-user with the
# cross sysroot. The pkg-config file places itself (pcfiledir), so its paths
# are already the unpacked folder's: no PKG_CONFIG_SYSROOT_DIR.
use_machine() {
    case "$1" in
        x86_64) toolchain=() host_cc=cc run=() ;;
        aarch64)
            toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64.cmake")
            host_cc=aarch64-linux-gnu-gcc-12 run=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
            ;;
    esac
}

# check_unix_tree LABEL PREFIX CMAKE_DIR PKGCONFIG_DIR [SYSROOT]: find_package
# and pkg-config hosts built against PREFIX alone (for the machine
# use_machine chose), run, and checked against its tolvan. find_package is
# given the package's folder (TOLVAN_DIR for a cross toolchain, which moves
# every other search path under its root); the pkg-config host gets nothing
# but pkg-config's flags, so it finds the module by the path they carry.
# SYSROOT, for a Debian package, is the folder it was unpacked into: its
# tolvan.pc names plain absolute paths, which pkg-config places there.
check_unix_tree() {
    local label="$1" prefix="$2" cmakedir="$3" pcdir="$4" sysroot="${5:-}" work="$scratch/$1"
    mkdir -p "$work"
    local example="$prefix/share/doc/tolvan/example"
    # find_package, with nothing but this prefix to find.
    local find=(-DCMAKE_PREFIX_PATH="$prefix")
    [ ${#toolchain[@]} -eq 0 ] || find=("${toolchain[@]}" -DTOLVAN_DIR="$cmakedir")
    if ! cmake -S "$example" -B "$work/cmake" "${find[@]}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF >"$work/cmake.log" 2>&1 ||
        ! cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
        fail "$label: find_package build" && cat "$work/cmake.log" >&2 && return
    fi
    mapfile -t resolved < <(sed -n 's/^-- TOLVAN path: //p' "$work/cmake.log")
    [ ${#resolved[@]} -ge 4 ] || fail "$label: the CMake package resolved too little: ${resolved[*]}"
    inside "$prefix" "${resolved[@]}" || fail "$label: CMake package paths"
    # pkg-config, seeing only this prefix's file. A relocatable package's
    # flags quote the module's path, so they are read as a shell reads them;
    # a Debian package's hold no quote: they ask the kit for the header the
    # install wrote, which names the module's place once installed (so its
    # host runs where the package is installed: readme_installed, and
    # below under qemu-user).
    local pc=(env PKG_CONFIG_LIBDIR="$pcdir") flags=() module include typed
    [ -z "$sysroot" ] || pc+=(PKG_CONFIG_SYSROOT_DIR="$sysroot")
    typed="$("${pc[@]}" pkg-config --cflags --libs tolvan)"
    eval "flags=($typed)"
    module="$("${pc[@]}" pkg-config --variable=module tolvan)"
    include="$(printf '%s\n' "${flags[@]}" | sed -n 's/^-I//p')"
    inside "$prefix" "$include" "$module" || fail "$label: pkg-config paths"
    [ -f "$module" ] || fail "$label: pkg-config's module $module is missing"
    if [ -n "$sysroot" ]; then
        grep -qx 'prefix=/usr' "$pcdir/tolvan.pc" || fail "$label: tolvan.pc does not name /usr plainly"
        printf '%s\n' "${flags[@]}" | grep -qx -- -DTOLVAN_HOST_INSTALLED_HEADER && ! grep -q '[\\"]' <<<"$typed" ||
            fail "$label: pkg-config's flags are not plain ones that a shell takes as typed: $typed"
        grep -qxF "#define TOLVAN_HOST_INSTALLED_MODULE \"${module#"$sysroot"}\"" "$include/tolvan_installed.h" ||
            fail "$label: tolvan_installed.h does not name the installed module ${module#"$sysroot"}"
    else
        printf '%s\n' "${flags[@]}" | grep -qxF -- "-DTOLVAN_HOST_INSTALLED_MODULE=\"$module\"" ||
            fail "$label: pkg-config's flags do not give the kit the module: ${flags[*]}"
        [ ! -e "$include/tolvan_installed.h" ] || fail "$label: a relocatable package holds tolvan_installed.h"
        # Relocatable, and plain where pkg-config's --define-prefix places it.
        local plain
        plain="$("${pc[@]}" pkg-config --define-prefix --variable=module tolvan)"
        [ "$plain" = "$(realpath "$module")" ] || fail "$label: pkg-config --define-prefix gives $plain"
    fi
    "$host_cc" -std=c99 -O2 -Wall -Wextra -Werror "$example/package_host.c" -o "$work/pkgconfig_host" "${flags[@]}" ||
        fail "$label: pkg-config build"

    "${run[@]}" "$prefix/bin/tolvan" load --max 100x100 "$sample" "$work/tolvan.bmp" 2>/dev/null || fail "$label: packaged tolvan load"
    "${run[@]}" "$prefix/bin/tolvan" save "$work/tolvan.bmp" "$work/tolvan.jpg" 2>/dev/null || fail "$label: packaged tolvan save"
    local version_text
    version_text="$("${run[@]}" "$prefix/bin/tolvan" --version)"
    grep -q "^module $version (" <<<"$version_text" || fail "$label: tolvan --version: $version_text"
    inside "$prefix" "$(sed -n 's/^module [^ ]* (\(.*\))$/\1/p' <<<"$version_text")" || fail "$label: the module tolvan loads"
    local host hosts=("$work/cmake/package_host") line
    [ -n "$sysroot" ] || hosts+=("$work/pkgconfig_host")
    for host in "${hosts[@]}"; do
        line="$("${run[@]}" "$host" "$sample" "$work/host.jpg")" || { fail "$label: $(basename "$host") failed"; continue; }
        inside "$prefix" "$(sed -n 's/^module: //p' <<<"$line")" || fail "$label: $(basename "$host")'s module"
        cmp -s "$work/host.jpg" "$work/tolvan.jpg" || fail "$label: $(basename "$host") wrote other bytes than tolvan"
    done
    # A Debian package's pkg-config host loads the module where the package
    # installs it. Under qemu-user that place can be had without installing:
    # a library prefix joining the cross sysroot and the unpacked package.
    if [ -n "$sysroot" ] && [ ${#run[@]} -gt 0 ]; then
        local joined="$work/installed-root" installed="/usr/lib/$multiarch/tolvan/TOLVAN.so"
        rm -rf "$joined" && mkdir -p "$joined/usr/lib/$multiarch"
        ln -s "/usr/$multiarch/lib" "$joined/lib"
        ln -s "$sysroot/usr/lib/$multiarch/tolvan" "$joined/usr/lib/$multiarch/tolvan"
        if line="$("${run[0]}" -L "$joined" "$work/pkgconfig_host" "$sample" "$work/host.jpg")"; then
            [ "$(sed -n 's/^module: //p' <<<"$line")" = "$installed" ] || fail "$label: pkgconfig_host's module: $line"
            cmp -s "$work/host.jpg" "$work/tolvan.jpg" || fail "$label: pkgconfig_host wrote other bytes than tolvan"
        else
            fail "$label: pkgconfig_host failed where the package's module lies at $installed"
        fi
    fi
    echo "package test: $label: find_package and pkg-config hosts built from the package alone, ran, stayed inside"
}

# The installed-package files and commands of the README and docs/, taken
# out of them as the build takes the kit's examples, run as written in
# a fresh folder per package, with the sample as photo.jpg. Every module a
# host reports must be the one the README says it finds, and every copy it
# writes must equal the packaged tolvan's (valid files give the same bytes
# on every platform).
readme="$scratch/readme"
readme_reference="$scratch/readme-reference.jpg"
mkdir -p "$readme"
bash examples/doc-examples.sh "$readme"
echo "package test: the examples of the README and docs/: $(cd "$readme" && ls | grep -v '\.c\.cpp$' | paste -sd' ')"
for file in host.c host.cpp Makefile CMakeLists.txt linux.sh typed.sh tarball.sh mingw64.cmake zip.sh; do
    [ -s "$readme/$file" ] || fail "README: its installed-package example $file is missing"
done

# readme_run LABEL FILES FILE_TO_PLACE SCRIPT...: the README's files (from
# the folder FILES) and FILE_TO_PLACE (a package, or nothing) in the folder
# readme-LABEL, where the SCRIPTs (from FILES) run one after another in one
# shell that stops at the first failing command. Its output is in
# readme-LABEL.log.
readme_run() {
    local label="$1" files="$2" place="$3" folder="$scratch/readme-$1" commands="" script
    shift 3
    rm -rf "$folder" && mkdir -p "$folder"
    cp "$files"/{host.c,host.cpp,Makefile,CMakeLists.txt,mingw64.cmake} "$folder/"
    cp "$sample" "$folder/photo.jpg"
    [ -z "$place" ] || ln -s "$place" "$folder/"
    for script in "$@"; do
        commands+=". '$files/$script'"$'\n'
    done
    if ! (cd "$folder" && bash -e -c "$commands") >"$folder.log" 2>&1; then
        fail "README $label: its commands failed"
        tail -n 20 "$folder.log" >&2
        return 1
    fi
    cmp -s "$folder/copy.jpg" "$readme_reference" || fail "README $label: copy.jpg differs from tolvan's"
}

# readme_modules LABEL: the modules the hosts in readme-LABEL reported, one a
# line, as Linux paths.
readme_modules() {
    local found
    sed -n 's/^module: //p' "$scratch/readme-$1.log" | tr -d '\r' | while IFS= read -r found; do
        case "$found" in
            [A-Za-z]:\\*) "$TOLVAN_WINE" winepath -u "$found" 2>/dev/null ;;
            *) echo "$found" ;;
        esac
    done
}

# readme_linux LABEL PREFIX PACKAGE: linux.sh against PREFIX, after
# tarball.sh has unpacked PACKAGE (the tarball). Both hosts must have
# loaded PREFIX's module.
readme_linux() {
    local label="$1" prefix="$2" modules
    readme_run "$label" "$readme" "$3" tarball.sh linux.sh || return
    mapfile -t modules < <(readme_modules "$label")
    [ ${#modules[@]} -eq 2 ] || fail "README $label: ${#modules[@]} hosts reported their module, not 2"
    inside "$prefix" "${modules[@]}" || fail "README $label: the hosts' modules"
    echo "package test: README $label: the C host (pkg-config, make) and the C++ host (CMake) built and ran as written"
}

# readme_installed: with the .deb installed (run inside
# python_installed_debs, where nothing stands in for it), linux.sh and
# typed.sh as written with nothing set: the make, CMake and typed hosts
# must all load the installed module, and the installed tolvan --version
# must show it where it lies.
readme_installed() {
    local label=deb-installed installed=/usr/lib/x86_64-linux-gnu/tolvan/TOLVAN.so modules
    readme_run "$label" "$readme" "" linux.sh typed.sh || return
    mapfile -t modules < <(readme_modules "$label")
    [ "${modules[*]}" = "$installed $installed $installed" ] || fail "README $label: the hosts loaded ${modules[*]}"
    /usr/bin/tolvan --version | grep -qxF "module $version ($installed)" ||
        fail "$label: tolvan --version does not show $installed: $(/usr/bin/tolvan --version | sed -n 2p)"
    echo "package test: README $label: the C host by make and as typed, the C++ host by CMake, built and ran as written"
}

# readme_zip LABEL TARGET ZIP_TREE: zip.sh and mingw64.cmake as written for
# win64, read for win32 as docs/windows.md says; host.exe loads the DLL copied
# beside it, the CMake-built one the zip's. Then the zip placed under a
# toolchain's root must be found with nothing set.
readme_zip() {
    local label="$1" target="$2" folder="$scratch/readme-$1" files="$scratch/readme-$1-files" modules zip_name
    zip_name="$(basename "$3")"
    rm -rf "$files" && cp -r "$readme" "$files"
    [ "$target" = win64 ] || sed -i 's/x86_64/i686/g; s/win64/win32/g' "$files/zip.sh" "$files/mingw64.cmake"
    readme_run "$label" "$files" "$out/$zip_name.zip" zip.sh || return
    mapfile -t modules < <(readme_modules "$label")
    [ "${modules[*]}" = "$folder/TOLVAN.dll $folder/$zip_name/bin/TOLVAN.dll" ] ||
        fail "README $label: the hosts loaded ${modules[*]}"
    mkdir -p "$folder/root"
    ln -s "../$zip_name" "$folder/root/"
    sed "s|^set(CMAKE_FIND_ROOT_PATH \(.*\))\$|set(CMAKE_FIND_ROOT_PATH \1 $folder/root)|" \
        "$files/mingw64.cmake" >"$folder/rooted.cmake"
    if ! cmake -S "$folder" -B "$folder/build-rooted" -DCMAKE_TOOLCHAIN_FILE="$folder/rooted.cmake" \
        >"$folder-rooted.log" 2>&1; then
        fail "README $label: the zip under the toolchain's root was not found" && tail -n 20 "$folder-rooted.log" >&2
    fi
    grep -qx "TOLVAN_DIR:PATH=$folder/root/$zip_name/lib/cmake/TOLVAN" "$folder/build-rooted/CMakeCache.txt" ||
        fail "README $label: find_package under the toolchain's root found $(grep '^TOLVAN_DIR' "$folder/build-rooted/CMakeCache.txt")"
    echo "package test: README $label: host.c by hand and host.cpp by CMake built with mingw and ran under Wine as written; found under the root with nothing set"
}

# Each Linux machine's tarball and Debian package, labelled tarball and deb
# for x86-64 and by machine or architecture for the others.
for machine in "${linux_targets[@]}"; do
    use_machine "$machine"
    arch="$(case "$machine" in x86_64) echo amd64 ;; aarch64) echo arm64 ;; esac)"
    multiarch="$machine-linux-gnu"
    suffix="-$machine" deb_suffix="-$arch"
    [ "$machine" = x86_64 ] && suffix="" deb_suffix=""

    echo "package test: the $machine tarball"
    label="tarball$suffix"
    mkdir -p "$scratch/$label"
    tar -xzf "$out/tolvan-$version-linux-$machine.tar.gz" -C "$scratch/$label"
    tree="$scratch/$label/tolvan-$version-linux-$machine"
    check_unix_tree "$label" "$tree" "$tree/lib/cmake/TOLVAN" "$tree/lib/pkgconfig"
    python_files_in "$label" "$tree/lib/tolvan/tolvan"
    [ "$machine" != x86_64 ] ||
        python_uses "$label" "$scratch/$label-python" "$tree" "$scratch/$label/tolvan.bmp" "$tree/lib/tolvan"
    if [ "$machine" = x86_64 ]; then
        "$tree/bin/tolvan" -q load --max 320x240 "$sample" "$scratch/readme-reference.bmp" &&
            "$tree/bin/tolvan" -q save "$scratch/readme-reference.bmp" "$readme_reference" ||
            fail "README: the packaged tolvan made no reference copy"
        readme_linux "$label" "$scratch/readme-$label/tolvan-$version-linux-$machine" \
            "$out/tolvan-$version-linux-$machine.tar.gz"
    fi
    for file in lib/tolvan/TOLVAN.so bin/tolvan; do
        sections="$(readelf -S "$tree/$file")"  # whole, so that grep -q cannot cut readelf short
        grep -q '\.debug_info' <<<"$sections" && fail "$label: $file is not stripped"
        grep -q '\.gnu_debuglink' <<<"$sections" || fail "$label: $file has no debug link"
        [ -f "$(dirname "$tree/$file")/.debug/$(basename "$file").debug" ] || fail "$label: $file's debug file is missing"
    done

    echo "package test: the $arch Debian package"
    label="deb$deb_suffix"
    deb="$out/tolvan_${version}-1_$arch.deb"
    lintian_log="$scratch/lintian$deb_suffix.txt"
    lintian --show-overrides "$deb" 2>&1 | grep -v '^running with root' | tee "$lintian_log" || true
    grep -q '^E:' "$lintian_log" && fail "$label: lintian reports errors"
    overrides="$(grep -c '^O:' "$lintian_log" || true)"
    [ "$overrides" -le 1 ] || fail "$label: lintian: more overrides than embedded-library"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$label: the control file's architecture"
    mkdir -p "$scratch/$label"
    dpkg -x "$deb" "$scratch/$label"
    check_unix_tree "$label" "$scratch/$label/usr" "$scratch/$label/usr/lib/$multiarch/cmake/TOLVAN" \
        "$scratch/$label/usr/lib/$multiarch/pkgconfig" "$scratch/$label"
    for file in README.md.gz THIRD-PARTY-NOTICES.txt copyright example/CMakeLists.txt example/package_host.c; do
        [ -f "$scratch/$label/usr/share/doc/tolvan/$file" ] || fail "$label: /usr/share/doc/tolvan/$file is missing"
    done
    dpkg -x "$out/python3-tolvan_${version}-1_$arch.deb" "$scratch/$label"
    [ "$(dpkg-deb -f "$out/python3-tolvan_${version}-1_$arch.deb" Architecture)" = "$arch" ] ||
        fail "python3-tolvan$deb_suffix: the control file's architecture"
    dpkg-deb -f "$out/python3-tolvan_${version}-1_$arch.deb" Depends | grep -q '\bliblcms2-2\b' ||
        fail "python3-tolvan$deb_suffix: does not depend on liblcms2-2, which its thumbnails load"
    python_files_in "$label" "$scratch/$label/usr/lib/python3/dist-packages/tolvan"
    [ "$machine" != x86_64 ] || python_uses "$label" "$scratch/$label-python" "$scratch/$label/usr" \
        "$scratch/$label/tolvan.bmp" "$scratch/$label/usr/lib/python3/dist-packages"
done

echo "package test: the Python module's Debian package"
python_deb="$out/python3-tolvan_${version}-1_amd64.deb"
lintian "$python_deb" 2>&1 | grep -v '^running with root' | tee "$scratch/lintian-python3.txt" || true
grep -q '^E:' "$scratch/lintian-python3.txt" && fail "python3-tolvan: lintian reports errors"
python_installed_debs "$out/tolvan_${version}-1_amd64.deb" "$python_deb" "$scratch/deb/tolvan.bmp"

echo "package test: the wheel"
wheels=("$out"/tolvan-"$version"-py3-none-manylinux_2_*_x86_64.whl)
[ ${#wheels[@]} -eq 1 ] && [ -f "${wheels[0]}" ] || fail "wheel: not one x86-64 wheel in $out: ${wheels[*]}"
[ -f "${wheels[0]}" ] && python_wheel_installed "${wheels[0]}" "$scratch/tarball/tolvan-$version-linux-x86_64" \
    "$scratch/tarball/tolvan.bmp"
ls "$out"/tolvan-"$version"-py3-none-manylinux_2_*_aarch64.whl >/dev/null || fail "wheel: no aarch64 wheel"

echo "package test: the manual page"
man_warnings="$(zcat "$scratch/deb/usr/share/man/man1/tolvan.1.gz" >"$scratch/tolvan.1" &&
    MANWIDTH=80 man --warnings -l "$scratch/tolvan.1" 2>&1 >"$scratch/tolvan.1.txt")"
[ -z "$man_warnings" ] || fail "man -l warns: $man_warnings"
man_text="$(tr -s ' \n' '  ' <"$scratch/tolvan.1.txt")"
for option in --module --max --quiet --strict --help --version "EXIT STATUS" EXAMPLES \
    "based in part on the work of the Independent JPEG Group"; do
    grep -q -- "$option" <<<"$man_text" || fail "the manual page does not tell of $option"
done
# The manual page names the paths the .deb installs, and the README its
# module's.
for path in /usr/lib/x86_64-linux-gnu/tolvan/TOLVAN.so /usr/share/doc/tolvan/THIRD-PARTY-NOTICES.txt; do
    [ -f "$scratch/deb$path" ] || fail "the .deb has no $path"
    grep -qF -- "$path" <<<"$man_text" || fail "the manual page does not name $path"
done
grep -qF /usr/lib/x86_64-linux-gnu/tolvan/TOLVAN.so README.md || fail "the README does not name the .deb's module"

# Each Windows zip, labelled zip for win32 and zip-win64, its host built with
# the mingw toolchain of its width and run under Wine in a prefix of that
# width.
for target in "${windows_targets[@]}"; do
    label=zip
    [ "$target" = win32 ] || label="zip-$target"
    echo "package test: the $target zip"
    mkdir -p "$scratch/$label"
    (cd "$scratch/$label" && unzip -q "$out/tolvan-$version-$target.zip")
    ztree="$scratch/$label/tolvan-$version-$target"
    for file in bin/TOLVAN.dll bin/tolvan.exe include/tolvan.h include/tolvan_host.h include/tolvan_host_core.h \
        include/tolvan_host_files.h include/tolvan_host_image.h lib/TOLVAN.def \
        lib/libTOLVAN.dll.a example/package_host.c share/doc/tolvan/README.md share/doc/tolvan/LICENSE \
        share/doc/tolvan/THIRD-PARTY-NOTICES.txt share/doc/tolvan/CHANGELOG.md; do
        [ -f "$ztree/$file" ] || fail "$label: $file is missing"
    done
    python_files_in "$label" "$ztree/bin/tolvan" tolvan_kit.dll
    # No Windows Python runs here: at least the kit DLL exports, by their
    # plain names, the functions the package looks up.
    kit_exports="$(objdump -p "$ztree/bin/tolvan/tolvan_kit.dll")"
    for name in tolvan_heap_allocate tolvan_heap_release $(sed -n 's/^ *"\(tolvan_[a-z_]*\)": (.*/\1/p' python/tolvan/_kit.py); do
        grep -qE "\] $name\$" <<<"$kit_exports" || fail "$label: tolvan_kit.dll does not export $name"
    done
    work="$scratch/$label-host"
    if cmake -S "$ztree/example" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" \
        -DTOLVAN_DIR="$ztree/lib/cmake/TOLVAN" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        >"$work.log" 2>&1 && cmake --build "$work" >>"$work.log" 2>&1; then
        mapfile -t resolved < <(sed -n 's/^-- TOLVAN path: //p' "$work.log")
        inside "$ztree" "${resolved[@]}" || fail "$label: CMake package paths"
        . scripts/lib/wine-env.sh "$root/build-package/wineprefix${label#zip}" "$target"
        "$TOLVAN_WINE" "$ztree/bin/tolvan.exe" load --max 100x100 "$sample" "$work/tolvan.bmp" 2>/dev/null &&
            "$TOLVAN_WINE" "$ztree/bin/tolvan.exe" save "$work/tolvan.bmp" "$work/tolvan.jpg" 2>/dev/null ||
            fail "$label: tolvan.exe"
        for host in package_host linked/linked_host; do
            "$TOLVAN_WINE" "$work/$host.exe" "$sample" "$work/host.jpg" >"$work/host.out" 2>&1 || fail "$label: $host.exe failed"
            cmp -s "$work/host.jpg" "$work/tolvan.jpg" || fail "$label: $host.exe wrote other bytes than tolvan.exe"
            if [ "$host" = package_host ]; then
                # It found the module the CMake package named, in the zip.
                found="$(sed -n 's/^module: //p' "$work/host.out" | tr -d '\r')"
                inside "$ztree" "$("$TOLVAN_WINE" winepath -u "$found" 2>/dev/null)" || fail "$label: package_host's module ($found)"
            fi
        done
        echo "package test: $label: find_package host and import-library host built from the zip alone, ran under Wine"
        readme_zip "$label" "$target" "$ztree"
        wineserver -w || true
    else
        fail "$label: example host build" && cat "$work.log" >&2
    fi
    # The version resource's strings are UTF-16.
    resource="$(strings -el "$ztree/bin/TOLVAN.dll")"
    for text in "FileVersion" "$version" "ProductName" "LegalCopyright" \
        "This software is based in part on the work of the Independent JPEG Group."; do
        grep -qF "$text" <<<"$resource" || fail "$label: TOLVAN.dll's version resource lacks $text"
    done
done

if [ ${#failures[@]} -ne 0 ]; then
    echo "package: FAILED: ${failures[*]}"
    exit 1
fi
echo "package: passed (x86-64 and arm64 tarballs and .debs with lintian, zips: ${windows_targets[*]:-none}; hosts from each package alone; the Python module from each, installed, and from the wheel)"
