# The road's replication job: its definition, its submission through the
# C API, following it to its end, and comparing the trees.

# job_definition FILE SOURCE TARGET: writes the job as the qualifiers of
# a "submit" command line (without the logon passwords, which the
# submission adds). JOB_INFO_PORT and JOB_RETRIES, when set, replace the
# target's connection server port and the number of retries; JOB_LIMITS
# adds qualifiers; JOB_TRANSPORT adds a transport qualifier
# (-nolan_transport: the wide-area engine instead of the default express
# engine).
job_definition() {
    local file=$1 source=$2 target=$3
    cat >"$file" <<EOF
 -name=road -description="the replication road's sample tree"
 -satellite=127.0.0.1 -user=$ROAD_USER
 -source_directory=$source -target_directory=$target
 -tree_recurse -all_files -upload -ssl
 -preserve_permissions=(suid,sgid,protection) -preserve_ownership=(uid,gid)
 -extended_attributes=(user.vx.origin,user.vx.colour,system.posix_acl_access) -links=link -dir_links=link
 -transfer_streams=${JOB_STREAMS:-2} ${JOB_TRANSPORT:-}
 -port=${JOB_INFO_PORT:-$(host_port target hub)} -wan_port=$(host_port target zlane)
 -max_retries=${JOB_RETRIES:-3} -base_interval=10
 ${JOB_LIMITS:-}
EOF
}

# qmt TEXT...: runs one command line of the C API's command language
# through qmtcli on the controller, logged on to its connection server as
# the road's user. The line travels on standard input, so no password shows
# in the process list. Prints the interpreter's output; its status is the
# command's.
# QMT_AS_ROAD_USER=1 runs it as the road's (plain) account instead of root.
qmt() {
    local -a as=()
    [ "${QMT_AS_ROAD_USER:-0}" != 1 ] ||
        as=(setpriv "--reuid=$ROAD_USER" "--regid=$(id -g "$ROAD_USER")" --init-groups)
    {
        printf '%s ' "$@"
        printf ' -controller=127.0.0.1 -controller_port=%s -controller_ssl' \
            "$(host_port controller hub)"
        printf ' -controller_user=%s -controller_password=%s' "$ROAD_USER" "$(cat "$ROAD/user.pass")"
    } | host_run controller "${as[@]}" "$BUILD/bin/qmtcli" 2>&1
}

# job_submit FILE [PASSWORD-FILE]: submits the job; it logs on to the
# target with the password of the file given, else the user's own. Prints
# the new job's id. SUBMIT_AS_ROAD_USER=1 submits as the road's account,
# from the stored defaults it may not open (it reads their readable copy).
job_submit() {
    local out
    out=$(QMT_AS_ROAD_USER=${SUBMIT_AS_ROAD_USER:-0} \
        qmt submit "-password=$(cat "${2:-$ROAD/user.pass}")" "$(cat "$1")") ||
        { printf '%s\n' "$out"; return 1; }
    sed -n 's/.*job <\([0-9]*\)> successfully submitted.*/\1/p' <<<"$out" | grep . ||
        { printf '%s\n' "$out"; return 1; }
}

# tag NAME: the text of the first <NAME> element of the input.
tag() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" | head -1; }

# job_follow ID [TIMEOUT]: follows the job through the C API's "show",
# printing a line whenever its state, stage or counts change (with the
# rate), and at the end "result STATE files=N bytes=N seconds=S". Fails
# unless the job completed.
job_follow() {
    local id=$1 deadline=$((SECONDS + ${2:-3600})) started=$SECONDS
    local out state stage files bytes line last="" rate="" prev_bytes=0 prev_at=$SECONDS
    while [ "$SECONDS" -lt "$deadline" ]; do
        if ! out=$(qmt show "-job_id=$id" -query=detailed -output_style=tagged -noinformation); then
            # The connection server may be busy: ask again.
            sleep 1
            continue
        fi
        state=$(tag state <<<"$out")
        stage=$(tag stage <<<"$out")
        files=$(tag files_copied <<<"$out")
        bytes=$(tag bytes_transferred <<<"$out")
        [[ $files =~ ^[0-9]+$ ]] || files=0
        [[ $bytes =~ ^[0-9]+$ ]] || bytes=0
        case $state in
        Completed | Fail | Abort | Interuptted)
            printf 'result %s files=%s bytes=%s seconds=%s\n' "$state" "$files" "$bytes" \
                "$((SECONDS - started))"
            [ "$state" = Completed ]
            return
            ;;
        esac
        if [ "$bytes" -gt "$prev_bytes" ] && [ "$SECONDS" -gt "$prev_at" ]; then
            rate=$(awk -v b=$((bytes - prev_bytes)) -v s=$((SECONDS - prev_at)) \
                'BEGIN { printf ", %.1f MB/s", b / s / 1e6 }')
            prev_bytes=$bytes prev_at=$SECONDS
        fi
        line="$state, $stage"
        [ "$files" = 0 ] && [ "$bytes" = 0 ] ||
            line+=", $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB done"
        if [ "$line" != "$last" ]; then
            printf '[%5ss] %s%s\n' "$((SECONDS - started))" "$line" "$rate"
            last=$line
        fi
        sleep 1
    done
    echo "result timeout"
    return 2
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

# job_archived ID: the job's move to the archive is over (its directory
# and its job file are there). A job that ended moves there at once; its
# report is read from there, never from a directory that may be moving.
job_archived() {
    local store
    store=$(host_dir controller)/root/controller/scheduler
    [ -d "$store/archive/$1" ] && [ -e "$store/private/$1.archive" ]
}

# trees_compare SOURCE TARGET: the two trees agree in every fact the job
# asks the target to keep.
trees_compare() {
    python3 "$E2E_LIB/tree.py" compare "$1" "$2" --owner --xattrs
}
