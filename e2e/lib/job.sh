# The road's replication job: its definition, its submission through the
# C API, following it to its end, and comparing the trees.

# job_definition FILE SOURCE TARGET: writes the job as the qualifiers of
# a "submit" command line (without the logon passwords, which the
# submission adds). JOB_INFO_PORT and JOB_RETRIES, when set, replace the
# target's connection server port and the number of retries.
job_definition() {
    local file=$1 source=$2 target=$3
    cat >"$file" <<EOF
 -name=road -description="the replication road's sample tree"
 -satellite=127.0.0.1 -user=$ROAD_USER
 -source_directory=$source -target_directory=$target
 -tree_recurse -all_files -noignore_hidden -upload -ssl
 -preserve_permissions=(suid,sgid,protection) -preserve_ownership=(uid,gid)
 -extended_attributes=(user.vx.origin,user.vx.colour,system.posix_acl_access) -links=link
 -transfer_streams=2 -nolan_transport
 -port=${JOB_INFO_PORT:-$(host_port target hub)} -wan_port=$(host_port target zlane)
 -max_retries=${JOB_RETRIES:-3} -base_interval=10
EOF
}

# job_submit FILE [PASSWORD-FILE]: submits the job through the C API's
# command line (qmtcli) to the controller, logged on as the road's user;
# the job logs on to the target with the password of the file given, else
# the user's own. The command line travels on standard input, so no
# password shows in the process list. Prints the new job's id.
job_submit() {
    local file=$1 out
    out=$(
        {
            printf 'submit -controller=127.0.0.1 -controller_port=%s -controller_ssl' \
                "$(host_port controller hub)"
            printf ' -controller_user=%s -controller_password=%s' "$ROAD_USER" "$(cat "$ROAD/user.pass")"
            printf ' -password=%s ' "$(cat "${2:-$ROAD/user.pass}")"
            cat "$file"
        } | host_run controller "$BUILD/bin/qmtcli" 2>&1
    ) || { printf '%s\n' "$out"; return 1; }
    sed -n 's/.*job <\([0-9]*\)> successfully submitted.*/\1/p' <<<"$out" | grep . ||
        { printf '%s\n' "$out"; return 1; }
}

# job_follow ID [TIMEOUT]: prints the job's progress until it ends; fails
# unless it completed.
job_follow() {
    python3 "$E2E_LIB/follow.py" "$(host_dir controller)/root/controller/scheduler" "$1" \
        --timeout "${2:-3600}"
}

# job_dir ID: the job's directory in the controller's store, wherever it is.
job_dir() {
    local store part
    store=$(host_dir controller)/root/controller/scheduler
    for part in active submit archive; do
        [ -d "$store/$part/$1" ] && echo "$store/$part/$1" && return 0
    done
    return 1
}

# trees_compare SOURCE TARGET: the two trees agree in every fact the job
# asks the target to keep.
trees_compare() {
    python3 "$E2E_LIB/tree.py" compare "$1" "$2" --owner --xattrs
}
