#!/usr/bin/env bash
# Checks each set-up path as a new user meets it: for every SET a clean
# Debian bookworm chroot (mmdebstrap, the apt variant: only the essential
# packages and apt), the committed tree copied in as a clone has it, and the
# steps the README gives run inside as root:
#   demo     scripts/demo.sh, which sets itself up; its thumbnails, and its
#            sheet the README's; its build says it is without the profile;
#   package  scripts/package.sh before the set-up (it must name the set-up
#            command), scripts/setup-packages.sh package TARGETS, then
#            package.sh TARGETS; with linux-x86_64 among them also the
#            README's steps for the .deb: apt-get update, apt install
#            ./tolvan_...deb, the C host's packages (make gcc pkg-config)
#            and the host built as typed, and tolvan --version;
#   all      scripts/test.sh STAGES (default linux), which sets up the lot;
#   deb      no tree, only the x86-64 .deb the package set made (else the
#            one in out/packages) and the README's host files: the README's
#            steps as a user given the .deb takes them, apt-get update, apt
#            install ./tolvan_...deb, the hosts' packages (make gcc
#            pkg-config, cmake g++), its linux.sh and typed.sh, and
#            tolvan --version.
# A SET is written package:TARGET,TARGET to choose the targets (default
# every one). Not part of the test command: it downloads and installs every
# package of each set, a few minutes each.
#   scripts/tools/check-setup-sets.sh [SET...]   (default: demo package deb all)
# Needs mmdebstrap (apt-get install mmdebstrap) and root. The chroots are
# made in TOLVAN_CHROOTS (default $TMPDIR or /tmp) and removed afterwards
# unless TOLVAN_KEEP_CHROOTS=1; each one's log is kept beside it as SET.log.
# TOLVAN_ALL_STAGES chooses the all set's stages (default linux). The
# chroots' apt uses the machine's own apt sources, as they are.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
chroots="${TOLVAN_CHROOTS:-${TMPDIR:-/tmp}}"
sets=("$@")
[ $# -gt 0 ] || sets=(demo package deb all)

[ "$(id -u)" = 0 ] || { echo "check-setup-sets: run as root (chroots, mounts)" >&2; exit 2; }
command -v mmdebstrap >/dev/null || { echo "check-setup-sets: needs mmdebstrap (apt-get install mmdebstrap)" >&2; exit 2; }
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || { echo "check-setup-sets: this machine has no apt sources to use" >&2; exit 2; }
git -C "$root" diff --quiet HEAD 2>/dev/null ||
    echo "check-setup-sets: the tree has uncommitted changes; the chroots get the last commit" >&2
mkdir -p "$chroots"

# The steps each set runs inside its chroot, in /root/tolvan (the deb set's
# in /root/host), as root.
steps_demo='
bash scripts/demo.sh 2>&1 | tee /tmp/demo.log
ls out/thumbs/*.jpg
cmp out/testimg-sheet.png docs/demo-sheet.png
# No clang in this set: one warning line, and the stamp says so.
[ "$(grep -c "^warning: " /tmp/demo.log)" = 1 ]
build-demo/tolvan --version | tee /tmp/version.txt
grep -qx "libjpeg 9f, built without its profile" /tmp/version.txt
'
steps_package='
if bash scripts/package.sh $TARGETS >/tmp/unset-up.log 2>&1; then
    echo "package.sh passed before the set-up"; exit 1
fi
cat /tmp/unset-up.log
grep -q "scripts/setup-packages.sh package" /tmp/unset-up.log || { echo "package.sh named no set-up command"; exit 1; }
bash scripts/setup-packages.sh package $TARGETS
bash scripts/package.sh $TARGETS
case " ${TARGETS:-linux-x86_64} " in *" linux-x86_64 "*) ;; *) exit 0 ;; esac
# The README: the .deb, the C host as people type it.
apt-get update -q
apt install -y ./out/packages/tolvan_*_amd64.deb
apt-get install -y -q make gcc pkg-config
/usr/bin/tolvan --version | tee /tmp/version.txt
grep -qx "module [0-9.]* (/usr/lib/x86_64-linux-gnu/tolvan/TOLVAN.so)" /tmp/version.txt
grep -qx "libjpeg 9f" /tmp/version.txt
mkdir -p /tmp/host && cd /tmp/host
bash /root/tolvan/examples/doc-examples.sh .
tar -xzOf /root/tolvan/third_party/jpegsrc-9f.tar.gz jpeg-9f/testimg.jpg >photo.jpg
bash -ex typed.sh | tee host.log
grep -qx "module: /usr/lib/x86_64-linux-gnu/tolvan/TOLVAN.so" host.log
test -s copy.jpg
'
steps_all='
bash scripts/test.sh $STAGES
'
steps_deb='
if apt install -y ./tolvan_*_amd64.deb >/tmp/no-update.log 2>&1; then
    echo "apt install ./tolvan_...deb worked before apt-get update"
else
    echo "apt install ./tolvan_...deb before apt-get update failed, as the README warns:"; tail -n 3 /tmp/no-update.log
fi
apt-get update -q
apt install -y ./tolvan_*_amd64.deb
apt-get install -y -q make gcc pkg-config cmake g++
/usr/bin/tolvan --version | tee /tmp/version.txt
grep -qx "module [0-9.]* (/usr/lib/x86_64-linux-gnu/tolvan/TOLVAN.so)" /tmp/version.txt
bash -ex linux.sh 2>&1 | tee host.log
bash -ex typed.sh 2>&1 | tee -a host.log
[ "$(grep -c "^module: /usr/lib/x86_64-linux-gnu/tolvan/TOLVAN.so$" host.log)" = 3 ]
test -s copy.jpg
'

# installed_mb DIR: the chroot's size in MB without the tree and apt's
# downloaded packages.
installed_mb() {
    du -sm --exclude=root/tolvan --exclude=root/host --exclude=var/cache/apt/archives "$1" | cut -f1
}

# run_set SET: makes its chroot, runs its steps, prints one result line.
run_set() {
    local wanted="$1" set="${1%%:*}" targets="" dir log started status
    [ "$wanted" = "$set" ] || targets="${wanted#*:}"
    targets="${targets//,/ }"
    case "$set" in demo | package | deb | all) ;; *) echo "check-setup-sets: unknown set '$set'" >&2; return 2 ;; esac
    local deb="" work=/root/tolvan
    if [ "$set" = deb ]; then
        deb="$(ls "$chroots"/packages/tolvan_*_amd64.deb "$root"/out/packages/tolvan_*_amd64.deb 2>/dev/null | head -n1)"
        [ -n "$deb" ] || { echo "set deb: no x86-64 .deb (run the package set or scripts/package.sh first)"; return 1; }
        work=/root/host
    fi
    dir="$chroots/setup-$set" log="$chroots/setup-$set.log"
    if mountpoint -q "$dir/dev" || mountpoint -q "$dir/proc"; then
        echo "set $wanted: $dir has file systems mounted in it; not removed" >&2
        return 1
    fi
    rm -rf "$dir"
    started=$(date +%s)
    {
        echo "== mmdebstrap bookworm $dir"
        mmdebstrap --variant=apt --mode=root bookworm "$dir" "${sources[@]}" && mkdir -p "$dir$work" &&
            if [ -n "$deb" ]; then
                echo "== $deb" && cp "$deb" "$dir$work/" &&
                    mkdir "$dir$work/.pages" &&
                    git -C "$root" archive HEAD README.md docs examples/doc-examples.sh | tar -x -C "$dir$work/.pages" &&
                    bash "$dir$work/.pages/examples/doc-examples.sh" "$dir$work" "$dir$work/.pages" &&
                    rm -rf "$dir$work/.pages" &&
                    tar -xzOf "$root/third_party/jpegsrc-9f.tar.gz" jpeg-9f/testimg.jpg >"$dir$work/photo.jpg"
            else
                git -C "$root" archive HEAD | tar -x -C "$dir$work"
            fi &&
            echo "== base: $(installed_mb "$dir") MB"
    } >"$log" 2>&1 || { echo "set $wanted: FAILED to make the chroot (log: $log)"; return 1; }
    local steps_var="steps_$set"
    # A private mount namespace: /proc, /dev and /sys go away with it.
    unshare --mount --fork bash -c '
        dir="$1"; steps="$2"
        mount -t proc proc "$dir/proc" && mount --rbind /dev "$dir/dev" && mount --rbind /sys "$dir/sys" || exit 3
        chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            TERM=dumb DEBIAN_FRONTEND=noninteractive TOLVAN_JOBS="${TOLVAN_JOBS:-}" TARGETS="$3" STAGES="$4" \
            bash -euo pipefail -c "cd $5; $steps"
    ' check "$dir" "${!steps_var}" "$targets" "${TOLVAN_ALL_STAGES:-linux}" "$work" >>"$log" 2>&1
    status=$?
    # The package set's Debian packages, for the deb set.
    if [ "$set" = package ] && [ "$status" = 0 ]; then
        mkdir -p "$chroots/packages" && cp "$dir"/root/tolvan/out/packages/*.deb "$chroots/packages/"
    fi
    local size
    size="$(installed_mb "$dir")"
    if [ "$status" = 0 ]; then
        echo "set $wanted: passed in $(( $(date +%s) - started )) s; the chroot without the tree: $size MB (log: $log)"
    else
        echo "set $wanted: FAILED (status $status) in $(( $(date +%s) - started )) s; last lines of $log:"
        tail -n 15 "$log" | sed 's/^/    /'
    fi
    # The mounts went with their namespace; never remove through one.
    if [ "${TOLVAN_KEEP_CHROOTS:-0}" != 1 ] && ! mountpoint -q "$dir/dev" && ! mountpoint -q "$dir/proc"; then
        rm -rf "$dir"
    fi
    return "$status"
}

failed=0
for wanted in "${sets[@]}"; do
    run_set "$wanted" || failed=$((failed + 1))
done
echo "check-setup-sets: $(( ${#sets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
