#!/usr/bin/env bash
# Makes TOLVAN's packages for the targets wanted, reproducibly:
#   scripts/package.sh [TARGET...] [OUT_DIR]   (every target by default, the
#   Windows ones left out under TOLVAN_SKIP_WIN32=1; OUT_DIR, default
#   out/packages, written with a "/" when no target comes before it)
# It first asks scripts/setup-packages.sh whether the targets' Debian
# packages are present, and names the set-up command when they are not.
# TARGET linux-x86_64: tolvan-V-linux-x86_64.tar.gz and the Debian packages
#   tolvan_V-1_amd64.deb (with tolvan-dbgsym_V-1_amd64.deb);
# TARGET linux-aarch64: the same for 64-bit ARM (cross-built with gcc-12),
#   tolvan-V-linux-aarch64.tar.gz and tolvan_V-1_arm64.deb (with dbgsym);
# TARGET win32, win64: tolvan-V-win32.zip, tolvan-V-win64.zip (cross-built
#   with mingw-w64).
# Each Linux target also makes python3-tolvan_V-1_ARCH.deb, the Python
# module with the kit library it calls, and its wheel,
# tolvan-V-py3-none-manylinux_2_NN_MACHINE.whl, holding the module too.
# Each target is one case in package_target, naming its toolchain file, its
# binutils and (for Linux) its Debian architecture. Binaries are shipped
# stripped, their debug information in separate files with a debug link
# (.debug/ beside them; /usr/lib/debug/.build-id in the dbgsym package).
# Times come from the last commit (SOURCE_DATE_EPOCH; see below without
# git), owners are root, archive order is by name, so two builds of one
# commit give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
targets=() out_arg=out/packages
for arg in "$@"; do
    case "$arg" in
        linux-x86_64 | linux-aarch64 | win32 | win64) targets+=("$arg") ;;
        *)
            # The output folder: the last argument, after a target or
            # written with a /.
            if [ "$arg" = "${!#}" ] && { [ ${#targets[@]} -gt 0 ] || [[ "$arg" == */* ]]; }; then
                out_arg="$arg"
            else
                echo "package: unknown target '$arg' (linux-x86_64, linux-aarch64, win32, win64;" \
                    "an output folder alone is written with a /, e.g. ./$arg)" >&2
                exit 2
            fi
            ;;
    esac
done
if [ ${#targets[@]} -eq 0 ]; then
    targets=(linux-x86_64 linux-aarch64)
    [ "${TOLVAN_SKIP_WIN32:-0}" = 1 ] || targets+=(win32 win64)
fi
# What making them needs, as the package set of the set-up names it.
setup_command="scripts/setup-packages.sh package ${targets[*]}"
missing="$(bash scripts/setup-packages.sh package "${targets[@]}" --check)" && check=0 || check=$?
case "$check" in
    0) ;;
    1)
        echo "package: missing Debian packages: $missing" >&2
        echo "package: install them first with: $setup_command   (as root or with sudo)" >&2
        exit 1
        ;;
    *)
        command -v cmake >/dev/null ||
            { echo "package: cmake not found; on Debian, $setup_command installs what the packages need" >&2; exit 1; }
        ;;
esac
out="$(mkdir -p "$out_arg" && cd "$out_arg" && pwd)"
STAGE=package
source scripts/lib/stage-common.sh
[ "$tolvan_jobs" -gt 8 ] && tolvan_jobs=8

version="$(sed -n 's/^#define TOLVAN_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' include/tolvan.h | paste -sd.)"
# The packages' files are dated by SOURCE_DATE_EPOCH when it is set, else by
# the last commit, else (a tree without git) by the newest release's date
# in the CHANGELOG, and that case is said.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)"
    if [ -z "$SOURCE_DATE_EPOCH" ]; then
        release_date="$(sed -n 's/^## \[[0-9.]*\] - \([0-9-]*\)$/\1/p' CHANGELOG.md | head -n1)"
        SOURCE_DATE_EPOCH="$(date -u -d "${release_date:-1970-01-01}" +%s)"
        echo "package: no git history here to date the files by; they are dated ${release_date:-1970-01-01}," \
            "the newest release's date in CHANGELOG.md (set SOURCE_DATE_EPOCH to choose another)" >&2
    fi
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C
umask 022

# configure_build FOLDER CMAKE_ARGS...: the module, the host and the import
# library; no tests, benchmarks or examples' runs.
# A cross target's toolchain file comes from $toolchain.
configure_build() {
    local folder="$1"
    shift
    local cross=()
    [ -z "$toolchain" ] || cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain.cmake")
    stage_configure "$folder" -DTOLVAN_BUILD_TESTS=OFF -DTOLVAN_BUILD_BENCH=OFF "${cross[@]}" "$@"
    stage_build "$folder"
}

# install_tree FOLDER DEST: cmake --install into DEST as the prefix.
install_tree() {
    rm -rf "$2"
    cmake --install "$1" --prefix "$2" >/dev/null
}

# split_debug OBJCOPY STAGE DEBUG_DIR FILE...: each FILE (relative to STAGE)
# stripped, its debug information in DEBUG_DIR/NAME.debug (DEBUG_DIR
# relative to the file's folder, or absolute inside STAGE when it starts with
# /), linked from the stripped file by name and CRC.
split_debug() {
    local objcopy="$1" stage="$2" debug_dir="$3" file
    shift 3
    for file in "$@"; do
        local path="$stage/$file" dir
        case "$debug_dir" in
            /*) dir="$stage$debug_dir" ;;
            *) dir="$(dirname "$path")/$debug_dir" ;;
        esac
        mkdir -p "$dir"
        local debug="$dir/$(basename "$file").debug"
        "$objcopy" --only-keep-debug "$path" "$debug"
        chmod 0644 "$debug"
        "$objcopy" --strip-debug --strip-unneeded "$path"
        (cd "$dir" && "$objcopy" --add-gnu-debuglink="$(basename "$debug")" "$path")
    done
}

# zero_pe_timestamp FILE...: objcopy writes the time of its run into a PE
# file's header (TimeDateStamp, 8 bytes into the PE header); the linker
# wrote none, and neither does the package.
zero_pe_timestamp() {
    local file
    for file in "$@"; do
        local pe
        pe="$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')"
        printf '\0\0\0\0' | dd of="$file" bs=1 seek=$((pe + 8)) conv=notrunc status=none
    done
}

# normalize STAGE: modes and times as every build gives them.
normalize() {
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod u+w,go-w,a+r {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# make_tarball STAGE_PARENT NAME: NAME/ as NAME.tar.gz in the output folder.
make_tarball() {
    tar -C "$1" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --format=gnu -cf - "$2" | gzip -9n >"$out/$2.tar.gz"
}

# make_zip STAGE_PARENT NAME: NAME/ as NAME.zip, sorted, without the extra
# fields that carry owners and access times.
make_zip() {
    rm -f "$out/$2.zip"
    (cd "$1" && find "$2" -print | sort | zip -q -X -D -9 "$out/$2.zip" -@)
}

# The example host's sources, which the package tests build from the
# package alone.
copy_example() {
    mkdir -p "$1"
    cp examples/package_host/CMakeLists.txt examples/package_host/package_host.c "$1/"
}

# The Linux tarball and Debian packages use $toolchain, $objcopy, $machine
# (the tarball's name), $arch and $multiarch (Debian's names).
package_linux_tarball() {
    local name="tolvan-$version-linux-$machine"
    local build="$work-tarball" stage="$work/stage-tarball"
    configure_build "$build" -DCMAKE_INSTALL_LIBDIR=lib -DTOLVAN_RELOCATABLE=ON
    install_tree "$build" "$stage/$name"
    split_debug "$objcopy" "$stage/$name" .debug bin/tolvan lib/tolvan/TOLVAN.so lib/tolvan/tolvan/tolvan_kit.so
    copy_example "$stage/$name/share/doc/tolvan/example"
    normalize "$stage"
    make_tarball "$stage" "$name"
}

# The wheel: the tarball's Python package with its kit library, and the
# module put inside it, built by Debian's setuptools and wheel with nothing
# fetched. Its platform tag is manylinux_2_NN for the highest glibc symbol
# version the two libraries need, which is all they need. Debian's own
# python3 makes it (not one on PATH from elsewhere).
package_wheel() {
    local tree="$work/stage-tarball/tolvan-$version-linux-$machine" source="$work/wheel-source"
    rm -rf "$source" && mkdir -p "$source"
    cp -r "$tree/lib/tolvan/tolvan" "$source/tolvan"
    rm -rf "$source/tolvan/.debug"
    cp "$tree/lib/tolvan/TOLVAN.so" "$source/tolvan/"
    cp python/pyproject.toml python/setup.py README.md LICENSE packaging/THIRD-PARTY-NOTICES.txt "$source/"
    local glibc
    glibc="$(readelf -V --wide "$source/tolvan/TOLVAN.so" "$source/tolvan/tolvan_kit.so" |
        grep -o 'GLIBC_2\.[0-9]*' | sed 's/GLIBC_2\.//' | sort -n | tail -n1)"
    [ -n "$glibc" ] || { echo "package: no glibc version found in the wheel's libraries" >&2; return 1; }
    find "$source" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    rm -f "$out"/tolvan-"$version"-py3-none-*_"$machine".whl
    (cd "$source" && TOLVAN_WHEEL_PLATFORM="manylinux_2_${glibc}_$machine" \
        /usr/bin/python3 -m pip wheel --no-build-isolation --no-index --no-deps -q -w "$out" . >"$work/wheel.log" 2>&1) ||
        { cat "$work/wheel.log" >&2; return 1; }
}

# The Debian package: the multiarch layout under /usr, the files Debian's
# policy asks for, and the debug information in its own dbgsym package.
package_deb() {
    local deb_version="$version-1"
    local build="$work-deb" stage="$work/stage-deb" dbg="$work/stage-dbgsym"
    configure_build "$build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DTOLVAN_FIXED_PREFIX=ON
    rm -rf "$stage" "$dbg"
    DESTDIR="$stage" cmake --install "$build" >/dev/null
    # The Python module goes to python3-tolvan, in Python's own folder.
    rm -rf "$work/stage-python3" && mkdir -p "$work/stage-python3/usr/lib/python3/dist-packages"
    mv "$stage/usr/lib/$multiarch/tolvan/tolvan" "$work/stage-python3/usr/lib/python3/dist-packages/"
    local kit_library="usr/lib/python3/dist-packages/tolvan/tolvan_kit.so"
    local docs="$stage/usr/share/doc/tolvan"
    # Debian keeps TOLVAN's licence in copyright; the notices stay, as the
    # manual page names them.
    rm -f "$docs/LICENSE"
    copy_example "$docs/example"
    gzip -9n "$docs/README.md"
    mv "$docs/CHANGELOG.md" "$docs/changelog"
    gzip -9n "$docs/changelog"
    gzip -9n "$stage/usr/share/man/man1/tolvan.1"
    sed -e "s/@DEB_VERSION@/$deb_version/" -e "s/@DATE@/$(date -R -d "@$SOURCE_DATE_EPOCH")/" \
        packaging/debian/changelog.in | gzip -9n >"$docs/changelog.Debian.gz"
    write_deb_copyright >"$docs/copyright"
    mkdir -p "$stage/usr/share/lintian/overrides"
    cp packaging/debian/lintian-overrides "$stage/usr/share/lintian/overrides/tolvan"

    local module="usr/lib/$multiarch/tolvan/TOLVAN.so" tool="usr/bin/tolvan" ids=() file
    # The kit library's debug information goes to the same dbgsym package.
    for file in "$stage/$tool" "$stage/$module" "$work/stage-python3/$kit_library"; do
        local id
        id="$(readelf -n "$file" | sed -n 's/^ *Build ID: *//p')"
        ids+=("$id")
        mkdir -p "$dbg/usr/lib/debug/.build-id/${id:0:2}"
        "$objcopy" --only-keep-debug --compress-debug-sections "$file" "$dbg/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
        "$objcopy" --strip-debug --strip-unneeded "$file"
        (cd "$dbg/usr/lib/debug/.build-id/${id:0:2}" && "$objcopy" --add-gnu-debuglink="${id:2}.debug" "$file")
    done
    chmod 0644 "$stage/$module" "$work/stage-python3/$kit_library"

    # Dependencies from the binaries' own needs, as Debian's tools find them.
    # A foreign architecture's libraries are the cross sysroot's (no
    # architecture is added to this system): dpkg-shlibdeps reads them from
    # /usr/TRIPLET/lib, and the cross packages' shlibs and symbols name the
    # target's packages as libc6:arm64 or libgcc-s1-arm64-cross, which become
    # the plain names that package has on its own architecture.
    local depends shlibdeps=(dpkg-shlibdeps) rename="s/^//"
    if [ "$arch" != "$(dpkg --print-architecture)" ]; then
        shlibdeps=(env DEB_HOST_ARCH="$arch" dpkg-shlibdeps -l"/usr/$multiarch/lib")
        rename="s/:$arch\\b//g; s/-$arch-cross\\b//g"
    fi
    depends="$(cd "$stage" && mkdir -p debian && printf 'Source: tolvan\n\nPackage: tolvan\nArchitecture: any\n' >debian/control &&
        "${shlibdeps[@]}" -O -e"$tool" -e"$module" 2>/dev/null | sed -n 's/^shlibs:Depends=//p' | sed "$rename"; rm -rf debian)"
    [ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies for $arch" >&2; return 1; }
    python_depends="$(cd "$work/stage-python3" && mkdir -p debian &&
        printf 'Source: tolvan\n\nPackage: python3-tolvan\nArchitecture: any\n' >debian/control &&
        "${shlibdeps[@]}" -O -e"$kit_library" 2>/dev/null | sed -n 's/^shlibs:Depends=//p' | sed "$rename"; rm -rf debian)"
    [ -n "$python_depends" ] || { echo "package: dpkg-shlibdeps found no dependencies of the kit library" >&2; return 1; }
    write_control "$stage" tolvan "$deb_version" "$arch" "$depends" packaging/debian/control.in
    build_deb "$stage" "$out/tolvan_${deb_version}_$arch.deb"

    mkdir -p "$dbg/usr/share/doc"
    ln -s tolvan "$dbg/usr/share/doc/tolvan-dbgsym"
    mkdir -p "$dbg/DEBIAN"
    cat >"$dbg/DEBIAN/control" <<EOF
Package: tolvan-dbgsym
Source: tolvan
Version: $deb_version
Auto-Built-Package: debug-symbols
Architecture: $arch
Maintainer: The TOLVAN developers <tolvan@example.org>
Installed-Size: $(du -sk --apparent-size "$dbg/usr" | cut -f1)
Depends: tolvan (= $deb_version)
Section: debug
Priority: optional
Description: debug symbols for tolvan
Build-Ids: ${ids[*]}
EOF
    build_deb "$dbg" "$out/tolvan-dbgsym_${deb_version}_$arch.deb"
}

# python3-tolvan: the Python module and its kit library, which package_deb
# set aside, with tolvan's copyright and Debian changelog (one source),
# byte-compiled when installed as Debian's Python packages are. The kit
# library makes it a package of the architecture.
package_python_deb() {
    local deb_version="$version-1" stage="$work/stage-python3"
    local docs="$stage/usr/share/doc/python3-tolvan"
    mkdir -p "$docs"
    cp "$work/stage-deb/usr/share/doc/tolvan/copyright" "$work/stage-deb/usr/share/doc/tolvan/changelog.Debian.gz" "$docs/"
    write_control "$stage" python3-tolvan "$deb_version" "$arch" \
        "python3:any, tolvan (= $deb_version), $python_depends" packaging/debian/python3-tolvan.control.in
    cp packaging/debian/python3-tolvan.postinst "$stage/DEBIAN/postinst"
    cp packaging/debian/python3-tolvan.prerm "$stage/DEBIAN/prerm"
    build_deb "$stage" "$out/python3-tolvan_${deb_version}_$arch.deb"
}

# write_control STAGE PACKAGE VERSION ARCH DEPENDS TEMPLATE
write_control() {
    local stage="$1"
    mkdir -p "$stage/DEBIAN"
    (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
    local size
    size="$(du -sk --apparent-size "$stage/usr" | cut -f1)"
    sed -e "s/@DEB_VERSION@/$3/" -e "s/@DEB_ARCH@/$4/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$5/" \
        "$6" >"$stage/DEBIAN/control"
}

build_deb() {
    normalize "$1"
    chmod 0644 "$1/DEBIAN/"*
    local script
    for script in preinst postinst prerm postrm; do
        [ ! -f "$1/DEBIAN/$script" ] || chmod 0755 "$1/DEBIAN/$script"
    done
    dpkg-deb --root-owner-group -Zxz --build "$1" "$2" >/dev/null
}

# Debian's machine-readable copyright: TOLVAN's licence and the library's,
# from LICENSE and the notice (one source for each text).
write_deb_copyright() {
    printf '%s\n' "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
        "Upstream-Name: TOLVAN" \
        "Comment: This software is based in part on the work of the Independent JPEG" \
        " Group. The module contains IJG libjpeg 9f, linked statically." "" \
        "Files: *" "Copyright: 2026 The TOLVAN developers" "License: Expat" "" \
        "Files: src/libjpeg/*" "Copyright: 1991-2024 Thomas G. Lane, Guido Vollbeding" \
        "  2026 The TOLVAN developers" "License: IJG" "" "License: Expat"
    sed -n '3,21p' LICENSE | sed 's/^$/./; s/^/ /'
    printf '\n%s\n' "License: IJG"
    sed -n '/^LEGAL ISSUES/,$p' packaging/THIRD-PARTY-NOTICES.txt | tail -n +3 | sed '/./,$!d' |
        sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | sed 's/^$/./; s/^/ /'
}

# The Windows zip of $toolchain (win32 or win64), with $objcopy.
package_windows() {
    local name="tolvan-$version-$toolchain"
    local build="$work-zip" stage="$work/stage-zip"
    configure_build "$build" -DTOLVAN_RELOCATABLE=ON
    install_tree "$build" "$stage/$name"
    split_debug "$objcopy" "$stage/$name" .debug bin/tolvan.exe bin/TOLVAN.dll bin/tolvan/tolvan_kit.dll
    zero_pe_timestamp "$stage/$name"/bin/*.exe "$stage/$name"/bin/*.dll "$stage/$name"/bin/.debug/*.debug \
        "$stage/$name"/bin/tolvan/*.dll "$stage/$name"/bin/tolvan/.debug/*.debug
    copy_example "$stage/$name/example"
    normalize "$stage"
    make_zip "$stage" "$name"
}

# One target's packages, with the variables the functions above read.
package_target() {
    target="$1"
    work="$root/build-package/$target"
    case "$target" in
        linux-x86_64) toolchain="" objcopy=objcopy machine=x86_64 arch=amd64 multiarch=x86_64-linux-gnu ;;
        linux-aarch64) toolchain=aarch64 objcopy=aarch64-linux-gnu-objcopy machine=aarch64 arch=arm64 multiarch=aarch64-linux-gnu ;;
        win32) toolchain=win32 objcopy=i686-w64-mingw32-objcopy machine="" arch="" ;;
        win64) toolchain=win64 objcopy=x86_64-w64-mingw32-objcopy machine="" arch="" ;;
    esac
    case "$target" in
        linux-*)
            package_linux_tarball
            package_wheel
            package_deb
            package_python_deb
            ;;
        win*) package_windows ;;
    esac
    echo "package: $target packages in $out, files dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'):"
    (cd "$out" && ls -l --time-style=+ | sed -n "s/^[^ ]* *[^ ]* *[^ ]* *[^ ]* *//p" | grep -E "(-$target\.|_$arch\.|_${machine:-none}\.whl)" ) || true
}

mkdir -p build-package
for target in "${targets[@]}"; do
    package_target "$target"
done
