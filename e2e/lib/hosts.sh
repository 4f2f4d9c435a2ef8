# Two hosts on one machine: each has its own installation root, registry,
# runtime and system directories, job store and ports, and runs the build
# tree's programs and libraries. Expects ROAD (the road's directory) and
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

# host_layout NAME HUB-PORT SCHED-PORT ZLANE-PORT: lays out a host.
host_layout() {
    local name=$1 hub=$2 sched=$3 zlane=$4
    local dir root
    dir=$(host_dir "$name")
    root=$dir/root
    mkdir -p "$dir"/{registry,run,system/config,tmp,zlane,logs,units}
    chmod 0755 "$dir" "$dir"/{registry,run,system,system/config,zlane,logs}
    chmod 1777 "$dir/tmp"
    # The installation root, as the set-up would make it: program folders
    # lead to the build's programs; the scheduler's folder is a real one,
    # since the scheduler service also loads its library from there.
    mkdir -p "$root"/{config/SSL/cert,temp,logs,docs,satellite/jobs,console/preferences}
    # The console's preferences: defaults and templates kept on this host.
    printf '[Location]\nDefaults location=0\nTemplate location=0\n' \
        >"$root/console/preferences/preferences.cf"
    printf '[Replication]\n' >"$root/console/preferences/defaults.cf"
    mkdir -p "$root"/controller/scheduler/{bin,private/filter,submit,active/active_eraser,archive,tmp,stats}
    # Jobs run as their owners make their working folders here, and leave
    # the erase files of their rollback recordings in the eraser's folder.
    chmod 1777 "$root/temp" "$root/satellite/jobs" "$root/controller/scheduler/active/active_eraser"
    ln -sfn "$BUILD/bin" "$root/common"
    ln -sfn "$BUILD/bin" "$root/controller/bin"
    ln -sfn "$BUILD/bin" "$root/utilities"
    local program
    for program in planservice intakelauncher runnerlauncher historylauncher planapilauncher; do
        ln -sfn "$BUILD/bin/$program" "$root/controller/scheduler/bin/$program"
    done
    ln -sfn "$BUILD/lib/libjobplanner.so" "$root/controller/scheduler/bin/libjobplanner.so"
    # The transfer engine's binaries folder holds its per-host files
    # (monitor uids, password file) beside the links to its programs.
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

    host_reg "$name" \
        'SOFTWARE\Vantorix' RootDir "$root" \
        'SOFTWARE\Vantorix' CommonDir "$BUILD/lib" \
        'SOFTWARE\Vantorix' Version 2027 \
        'SOFTWARE\Vantorix' ArchType 5 \
        'SOFTWARE\Vantorix' VxServiceName "$hub" \
        'SOFTWARE\Vantorix' ScdServiceName "$sched" \
        'SOFTWARE\Corvalen\Common' CommonDir "$BUILD/lib" \
        'SOFTWARE\Corvalen\Zephlane\CurrentVersion' 'Binaries Directory' "$dir/zlane" \
        'SOFTWARE\Corvalen\GlobalInfo\ProxyFile' ProxyFileName "$dir/system/config/corvalen.security"

    # The question list of the satellite inquiry, one answer line each.
    printf '%s\n' 'I os_type' 'r SOFTWARE\Vantorix\RootDir' 'r SOFTWARE\Vantorix\Version' \
        'r SOFTWARE\Vantorix\ArchType' 'r SOFTWARE\Vantorix\Validation' 'I os_name' \
        'r SOFTWARE\Vantorix\RootDir' 'r SOFTWARE\Vantorix\HXB\Validation' \
        'r SOFTWARE\Vantorix\HXB\Version' >"$root/config/vx_basic_vars.dat"
    # The transfer engine's access rules: users it logs in may write.
    printf '%s\n' 'requester -user=*' 'actions -approved -overwrite -remote_command' \
        >"$dir/system/config/corvalen.security"
    chmod 0644 "$dir/system/config/corvalen.security"
    # Quick scans, so a job moves on within a second or two.
    printf '%s\r\n' '[Scheduler Submit Server]' 'Scan Frequency=1' \
        '[Scheduler Active Server]' 'Scan Frequency=1' \
        '[Scheduler Archive Server]' 'Scan Frequency=5' >"$root/config/server.conf"
}
