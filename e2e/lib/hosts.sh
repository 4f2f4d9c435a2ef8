# Hosts on one machine (a controller and its targets): each has its own
# installation root, registry, runtime and system directories, job store
# and ports, and runs the build tree's programs and libraries. Expects ROAD (the road's directory) and
# BUILD (the build tree) to be set.

# host_dir NAME: the host's directory below the road.
host_dir() { printf '%s/%s\n' "$ROAD" "$1"; }

# host_env NAME: the environment lines of the host (sourced by host_run).
host_env_file() { printf '%s/env.sh\n' "$(host_dir "$1")"; }

# host_run NAME COMMAND...: runs COMMAND as a program of the host.
host_run() {
    local name=$1
    shift
    (
        # shellcheck disable=SC1090
        . "$(host_env_file "$name")"
        exec "$@"
    )
}

# host_reg NAME KEY VALUE-NAME TEXT [KEY VALUE-NAME TEXT ...]: sets text
# values of the host's HKEY_LOCAL_MACHINE.
host_reg() {
    local name=$1
    shift
    host_run "$name" "$BUILD/tools/vx_dev_registry" "$@" >/dev/null
}

# host_port NAME SERVICE: a port the layout chose (hub, sched, zlane).
host_port() { cat "$(host_dir "$1")/port.$2"; }

# host_layout NAME HUB-PORT SCHED-PORT ZLANE-PORT: lays out a host and
# installs it as the package does: its files (program folders leading to
# the build's programs), then the set-up program's installation (registry,
# directories, TLS files of the connection servers and of the transfer
# engine, scheduler secret, services) and configuration defaults.
host_layout() {
    local name=$1 hub=$2 sched=$3 zlane=$4
    local dir root
    dir=$(host_dir "$name")
    root=$dir/root
    mkdir -p "$dir"/{registry,run,system/config,tmp,zlane,logs,units}
    chmod 0755 "$dir" "$dir"/{registry,run,system,system/config,zlane,logs}
    chmod 1777 "$dir/tmp"
    # The package's files: program folders lead to the build's programs;
    # the scheduler's folder is a real one, since the scheduler service also
    # loads its library from there.
    mkdir -p "$root/controller/scheduler/bin"
    ln -sfn "$BUILD/bin" "$root/common"
    mkdir -p "$root/controller"
    ln -sfn "$BUILD/bin" "$root/controller/bin"
    ln -sfn "$BUILD/bin" "$root/utilities"
    local program
    for program in planservice intakelauncher runnerlauncher historylauncher planapilauncher \
        perflauncher; do
        ln -sfn "$BUILD/bin/$program" "$root/controller/scheduler/bin/$program"
    done
    ln -sfn "$BUILD/lib/libjobplanner.so" "$root/controller/scheduler/bin/libjobplanner.so"
    # The distribution coordinator lies with the J5 center's programs, where
    # the connection server starts it.
    mkdir -p "$root/J5/center/bin"
    ln -sfn "$BUILD/bin/spreadhost" "$root/J5/center/bin/spreadhost"
    # The transfer engine's binaries folder holds its per-host files
    # (TLS files, monitor uids, password file) beside its programs.
    for program in xferagent zlane zlaned imagestarter; do
        ln -sfn "$BUILD/bin/$program" "$dir/zlane/$program"
    done

    cat >"$dir/env.sh" <<ENV
export VX_E2E_ROAD='$ROAD'
export VX_REGISTRY_DIR='$dir/registry'
export VX_RUNTIME_DIR='$dir/run'
export VX_SYSTEM_DIR='$dir/system'
export TMPDIR='$dir/tmp'
export VX_SYSTEMD_UNIT_DIR='$dir/units'
ENV
    echo "$hub" >"$dir/port.hub"
    echo "$sched" >"$dir/port.sched"
    echo "$zlane" >"$dir/port.zlane"

    # Two hosts share this machine: each listens on ports of its own
    # (digits name the port itself; an installation names its services).
    host_reg "$name" \
        'SOFTWARE\Vantorix' VxServiceName "$hub" \
        'SOFTWARE\Vantorix' ScdServiceName "$sched"
    # Quick scans, so a job moves on within a second or two.
    mkdir -p "$root/config"
    printf '%s\r\n' '[Scheduler Submit Server]' 'Scan Frequency=1' \
        '[Scheduler Active Server]' 'Scan Frequency=1' \
        '[Scheduler Archive Server]' 'Scan Frequency=5' >"$root/config/server.conf"
    # The administrators' group is root's: the road makes no system group.
    host_setup "$name" ROOTDIR="$root" COMMONDIR="$BUILD/lib" ZLANEDIR="$dir/zlane" \
        ADMINGROUP=root install QmtDefaultUpdate
    # A stored client key pass phrase of the service's account (root's own
    # registry root), which the scheduler hands to each job engine: the road
    # checks that it never shows in a job engine's environment or command
    # line. The job's key is the default one, so it is never deciphered. It
    # is kept enciphered, as the consoles keep it (the node sheet's SSL page
    # reads it); the plain phrase stays in a root-only file for the checks.
    (
        umask 077
        head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/color.phrase"
        echo >>"$dir/color.phrase"
    )
    host_run "$name" "$BUILD/tools/vx_dev_registry" --user-pass-phrase 'SOFTWARE\Vantorix' Color \
        <"$dir/color.phrase" || road_die "the client key pass phrase of $name was not kept"

    # The documents (help books, usage texts), installed as the package
    # installs them.
    cmake --install "$BUILD" --component docs --prefix "$root" >>"$dir/logs/setup.out" 2>&1 ||
        road_die "the documents of $name were not installed (see $dir/logs/setup.out)"

    # The consoles' preferences (defaults and templates kept on this host)
    # are the installation's: each edition's console has its own.
    [ -f "$root/console/preferences/preferences.cf" ] &&
        [ -f "$root/J5/console/preferences/preferences.cf" ] ||
        road_die "the installation of $name made no consoles' preferences"
    # The site's rules for the transfer engine: users it logs in may write.
    printf '%s\n' 'requester -user=*' 'actions -approved -overwrite -remote_command' \
        >"$dir/system/config/corvalen.security"
    chmod 0644 "$dir/system/config/corvalen.security"
}

# host_color_phrase NAME: the plain client key pass phrase the host keeps
# (enciphered) for root.
host_color_phrase() { cat "$(host_dir "$1")/color.phrase" 2>/dev/null; }

# host_setup NAME [PROPERTY=value ...] ACTION...: runs the set-up program
# on the host; its output goes to the host's logs.
host_setup() {
    local name=$1
    shift
    host_run "$name" "$BUILD/bin/vxsetup" "$@" >>"$(host_dir "$name")/logs/setup.out" 2>&1 ||
        road_die "vxsetup $* failed on $name (see $(host_dir "$name")/logs/setup.out)"
}

# host_trust NAME PEER: NAME trusts the authority that issued PEER's
# certificates (each installation has its own).
host_trust() {
    host_setup "$1" PEER_CA="$(host_dir "$2")/root/config/SSL/ca_cert.pem" trust_ca
}
