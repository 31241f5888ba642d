# Sourced by the fetch scripts: an apt configuration of their own, so that
# fetching a source tarball or another architecture's package leaves the
# system's apt state (its sources, lists, cache and architectures) untouched.
#   private_apt WORK SOURCES_LINE [CONFIG_LINE...]
# writes WORK/apt.conf with its own lists and cache under WORK and
# SOURCES_LINE as its only source, exports APT_CONFIG, and reads the index.
# In SOURCES_LINE, MIRROR stands for the Debian mirror the machine's apt
# already uses (read from its own sources, so no host is named here).
# Returns non-zero, with the log on stderr, when it cannot.

private_apt_mirror() {
    grep -rhoE '^(URIs:|deb) +[a-z]+://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null \
        | awk '{print $2}' | grep -v -- '-security' | head -n1 || true
}

private_apt() {
    local work="$1" line="$2" mirror
    shift 2
    mirror="$(private_apt_mirror)"
    if [ -z "$mirror" ]; then
        echo "private-apt: found no Debian mirror in /etc/apt sources" >&2
        return 1
    fi
    mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
    echo "${line//MIRROR/$mirror}" >"$work/sources.list"
    {
        echo "Dir::Etc::SourceList \"$work/sources.list\";"
        echo "Dir::Etc::SourceParts \"/nonexistent\";"
        echo "Dir::State::Lists \"$work/lists\";"
        echo "Dir::Cache \"$work/cache\";"
        echo "Dir::State::status \"/var/lib/dpkg/status\";"
        echo "APT::Sandbox::User \"root\";"
        printf '%s\n' "$@"
    } >"$work/apt.conf"
    export APT_CONFIG="$work/apt.conf"
    if ! apt-get -q update >"$work/update.log" 2>&1; then
        cat "$work/update.log" >&2
        return 1
    fi
}
