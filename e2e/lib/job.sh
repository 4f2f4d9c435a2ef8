# The road's replication job: its definition, its submission through the
# C API, following it to its end, and comparing the trees.

# job_definition FILE SOURCE TARGET: writes the job's definition, a cf text
# whose password line the submission fills in. JOB_INFO_PORT and
# JOB_RETRIES, when set, replace the target's connection server port and
# the number of retries.
job_definition() {
    local file=$1 source=$2 target=$3
    cat >"$file" <<EOF
[Replication]
IsUpload=TRUE
Source dir=$source
Remote node=127.0.0.1
Target dir=$target
Recursive=TRUE
Create Target=TRUE
All Files=TRUE
Use SSL=TRUE
Use Express Transfer=FALSE
Replicate Extended Attributes=TRUE
preserve UNIX file permission change=TRUE
preserve UNIX file ownership change=TRUE
ignore_UNIX_hidden_file=FALSE
Transfer Multi Streams Number=2
[ID]
Replication Name=road
Replication Description=the replication road's sample tree
[Zephlane Qualifiers]
User Name=$ROAD_USER
Password=@
Satellite data Port=$(host_port target zlane)
Satellite info Port=${JOB_INFO_PORT:-$(host_port target hub)}
Use Alternate Ports=TRUE
[Job Scheduling Policy]
Run Type=0
Run Option=0
[Recovery]
Number of Retries=${JOB_RETRIES:-3}
Base Interval=10
EOF
}

# job_submit FILE [PASSWORD-FILE]: submits the definition to the controller
# as the road's user (the job logs on to the target with the password of
# the file given, else the user's own); prints the new job's id.
job_submit() {
    local file=$1
    host_run controller python3 "$E2E_LIB/nl_submit.py" "$BUILD/lib" "$(host_port controller hub)" \
        "$ROAD_USER" "$ROAD/user.pass" "$file" "${2:-$ROAD/user.pass}"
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
