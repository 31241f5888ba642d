#!/usr/bin/env bash
# The reproducible stage: the packages of every target are built twice,
# here and from a fresh clone in another folder (with its own libjpeg
# build, PGO profile included, from the repository's copy of the tarball),
# and every artifact must have the same SHA-256 sum: the packages, the
# modules and reference hosts as built (debug information included) and
# the module's libjpeg and its profile. The sums are printed. The clone is
# of the tree as it stands (uncommitted changes included, as a snapshot
# commit), and both builds take their times from HEAD. The targets are
# scripts/package.sh's: x86-64 and 64-bit ARM Linux, 32- and 64-bit
# Windows; TOLVAN_SKIP_WIN32=1 leaves out both Windows targets.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
targets=(linux-x86_64 linux-aarch64)
[ "${TOLVAN_SKIP_WIN32:-0}" = 1 ] || targets+=(win32 win64)
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export TOLVAN_JOBS="${TOLVAN_JOBS:-4}"

# A snapshot of the working tree as a commit, without touching the index.
snapshot="$(
    index="$(mktemp)"
    trap 'rm -f "$index"' EXIT
    cp "$(git rev-parse --git-path index)" "$index"
    GIT_INDEX_FILE="$index" git add -A
    tree="$(GIT_INDEX_FILE="$index" git write-tree)"
    git commit-tree "$tree" -p HEAD -m "reproducible-build snapshot"
)"

second="$root/build-reproducible/another/place/tolvan"
rm -rf "$root/build-reproducible"
mkdir -p "$(dirname "$second")"
git clone -q --no-hardlinks "$root" "$second"
git -C "$second" checkout -q "$snapshot"

# The artifacts of one tree, as "PATH<TAB>SUM" lines, PATH relative to it.
artifacts() {
    local tree="$1" target
    (
        cd "$tree"
        for target in "${targets[@]}"; do
            local packages="build-reproducible-out"
            find "$packages" -type f | sort
            for kind in tarball deb zip; do
                local build="build-package/$target-$kind"
                [ -d "$build" ] || continue
                find "$build" -maxdepth 1 -type f \( -name "TOLVAN.so" -o -name "TOLVAN.dll" -o -name tolvan -o -name 'tolvan.exe' \
                    -o -name 'libTOLVAN.dll.a' \) | sort
                find -L "$build/libjpeg-fast" -maxdepth 2 \( -name libjpeg.a -o -name libjpeg.profdata \) | sort
            done
        done | sort -u | xargs sha256sum | awk '{ print $2 "\t" $1 }'
    )
}

# In each tree the Linux and the Windows targets are built at once, so that
# one's serial steps (configuring, libjpeg's configure script, its profile
# training, packing) overlap the other's compiling; both Linux targets
# write python3-tolvan, so they take turns. The trees still build one
# after the other, each with its own libjpeg builds.
package_targets() { # TREE TARGET...
    local tree="$1" target
    shift
    for target in "$@"; do
        (cd "$tree" && bash scripts/package.sh "$target" build-reproducible-out >/dev/null) || return 1
    done
}
linux_targets=() windows_targets=()
for target in "${targets[@]}"; do
    case "$target" in linux-*) linux_targets+=("$target") ;; *) windows_targets+=("$target") ;; esac
done
for tree in "$root" "$second"; do
    echo "reproducible: building the packages in $tree"
    rm -rf "$tree/build-reproducible-out"
    (cd "$tree" && bash scripts/libjpeg/fetch-libjpeg.sh)
    package_targets "$tree" "${linux_targets[@]}" &
    linux_packages=$!
    made=0
    package_targets "$tree" "${windows_targets[@]}" || made=1
    wait "$linux_packages" || made=1
    [ "$made" -eq 0 ] || { echo "reproducible: FAILED: the packages could not be made in $tree"; exit 1; }
done

artifacts "$root" >"$root/build-reproducible/first.txt"
artifacts "$second" >"$root/build-reproducible/second.txt"
echo "reproducible: SHA-256 of each artifact (first build; second build where it differs):"
differ=0
while IFS=$'\t' read -r path sum; do
    other="$(awk -F'\t' -v p="$path" '$1 == p { print $2 }' "$root/build-reproducible/second.txt")"
    if [ "$other" = "$sum" ]; then
        printf '  %s  %s\n' "$sum" "$path"
    else
        printf '  %s  %s\n  %s  (second build: %s)\n' "$sum" "$path" "${other:-missing}" "$path"
        differ=$((differ + 1))
    fi
done <"$root/build-reproducible/first.txt"
count="$(wc -l <"$root/build-reproducible/first.txt")"
if [ "$(cut -f1 "$root/build-reproducible/first.txt")" != "$(cut -f1 "$root/build-reproducible/second.txt")" ]; then
    echo "reproducible: the two builds made different sets of files" >&2
    differ=$((differ + 1))
fi
if [ "$differ" -ne 0 ]; then
    echo "reproducible: FAILED: $differ of $count artifacts differ between the two builds"
    exit 1
fi
echo "reproducible: passed ($count artifacts byte-identical across two folders)"
