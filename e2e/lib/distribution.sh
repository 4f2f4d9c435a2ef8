# The road's distribution: the sample tree to two edges, "127.0.0.1" (the
# host "target") and "localhost" (the host "target2"), submitted through
# qmtcli's "distribute", followed to its end and both edges compared; then
# a second distribution, one of whose edges is aborted by its job id while
# it transfers and resubmitted by its id. Needs ROAD_TARGETS="target
# target2".

# The sample tree's file with extended attributes and an ACL (tree.py).
DIST_ATTRIBUTED="attributes/with xattrs and acl.txt"

# The edges and the hosts they reach.
DIST_EDGES=(127.0.0.1 localhost)
DIST_HOSTS=(target target2)

# dist_core_qualifiers: the core job, as qualifiers of "distribute" (the
# edges' logon, what to copy and how; no source, no target host).
dist_core_qualifiers() {
    cat <<EOF
 -name=road-edge -user=$ROAD_USER -password=$(cat "$ROAD/user.pass")
 -target_directory=/nonexistent/core -tree_recurse -all_files -noignore_hidden -ssl
 -preserve_permissions=(suid,sgid,protection) -preserve_ownership=(uid,gid)
 -extended_attributes=(user.vx.origin,user.vx.colour,system.posix_acl_access) -links=link -dir_links=link
 -transfer_streams=2 -max_retries=${DIST_CORE_RETRIES:-3} -base_interval=10 ${DIST_LIMITS:-}
EOF
}

# dist_definition FILE LINE...: the distribution's own settings (its success
# definition, sync points and recovery) as a console writes them, for
# DIST_DEFINITION.
dist_definition() {
    local file=$1
    shift
    printf '%s\r\n' "$@" >"$file"
}

# dist_edge_file DIR EDGE HOST TARGET: the edge's override file: its target
# directory and its host's ports (and DIST_SLOW_EDGE's bandwidth of
# DIST_SLOW_MB MB/s).
dist_edge_file() {
    local dir=$1 edge=$2 host=$3 target=$4 limit=()
    [ "$edge" != "${DIST_SLOW_EDGE:-}" ] ||
        limit=('BandWidth Style=1' "BandWidth=${DIST_SLOW_MB:-1}" 'BandWidth Extention=MB')
    printf '%s\r\n' '[Replication]' "Target dir=$target" '[Zephlane Qualifiers]' \
        "Satellite info Port=$(host_port "$host" hub)" \
        "Satellite data Port=$(host_port "$host" zlane)" 'Use Alternate Ports=TRUE' \
        "${limit[@]}" >"$dir/$edge.cf"
}

# dist_submit SOURCE TARGETS-DIR: submits the distribution of SOURCE, each
# edge into TARGETS-DIR/<edge>; prints its id.
dist_submit() {
    local source=$1 targets=$2 defs=$ROAD/distribution/edges i out
    rm -rf "$defs"
    mkdir -p "$defs" "$targets"
    chown "$ROAD_USER:" "$targets"
    for i in "${!DIST_EDGES[@]}"; do
        dist_edge_file "$defs" "${DIST_EDGES[$i]}" "${DIST_HOSTS[$i]}" "$targets/${DIST_EDGES[$i]}"
    done
    out=$(qmt distribute -distribution_name=road-distribution "-source_directory=$source" \
        ${DIST_DEFINITION:+"-distribution_definition=$DIST_DEFINITION"} "-edges=($(
            IFS=,
            echo "${DIST_EDGES[*]}"
        ))" "-edge_definitions=$defs" "$(dist_core_qualifiers)") ||
        { printf '%s\n' "$out"; return 1; }
    sed -n 's/.*job <\([0-9]*\)> successfully submitted.*/\1/p' <<<"$out" | grep . ||
        { printf '%s\n' "$out"; return 1; }
}

# edge_show ID: the tagged detailed record of an edge's job (application
# type 4: the job list shows edges when asked for their type).
edge_show() {
    qmt show "-job_id=$1" -application_type=4 -query=detailed -output_style=tagged -noinformation
}

# edge_state ID: the edge job's state as the job list shows it.
edge_state() { tag state <<<"$(edge_show "$1")"; }

# edge_follow ID [TIMEOUT]: follows an edge's job until it ends, printing
# its state and stage when they change. Fails unless it completed.
edge_follow() {
    local id=$1 deadline=$((SECONDS + ${2:-1800})) started=$SECONDS out state stage line last=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        if ! out=$(edge_show "$id"); then
            sleep 1
            continue
        fi
        state=$(tag state <<<"$out")
        stage=$(tag stage <<<"$out")
        case $state in
        Completed | Fail | Abort | Interuptted)
            printf '   result %s after %ss\n' "$state" "$((SECONDS - started))"
            [ "$state" = Completed ]
            return
            ;;
        esac
        line="$state, $stage"
        if [ "$line" != "$last" ]; then
            printf '   [%5ss] edge %s: %s\n' "$((SECONDS - started))" "$id" "$line"
            last=$line
        fi
        sleep 1
    done
    echo "   result timeout"
    return 2
}

# dist_listed ID STATES: the job list of distributions (application type 2)
# in one of STATES holds the distribution.
dist_listed() {
    qmt show "-job_id=$1" -application_type=2 "-state=($2)" -list 2>/dev/null | grep -qx "$1"
}

# dist_follow ID [TIMEOUT]: waits until the job list shows the distribution
# ended, with each edge's state as it changes; prints "result STATE".
# Fails unless it completed.
dist_follow() {
    local id=$1 deadline=$((SECONDS + ${2:-1800})) started=$SECONDS ids edge states last=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        if dist_listed "$id" completed; then
            road_say "   result Completed after $((SECONDS - started))s"
            return 0
        fi
        if dist_listed "$id" "failed,aborted"; then
            road_say "   result Fail after $((SECONDS - started))s"
            return 1
        fi
        states=""
        if ids=$(dist_edge_ids "$id"); then
            for edge in $ids; do states+=" $edge:$(edge_state "$edge")"; done
        fi
        if [ -n "$states" ] && [ "$states" != "$last" ]; then
            road_say "   [$(printf '%5s' $((SECONDS - started)))s] edges$states"
            last=$states
        fi
        sleep 1
    done
    road_say "   result timeout"
    return 2
}

# dist_edge_ids ID: the edges' job ids, line for line beside the edge list,
# once the coordinator has submitted every edge.
dist_edge_ids() {
    local file ids
    file=$(job_dir "$1")/job.cf || return 1
    ids=$(tr -d '\000' <"$file" | awk '
        /^Job ID list=/ { mark = $0; sub(/^Job ID list=/, "", mark); sub(/\r$/, "", mark); on = 1; next }
        on { line = $0; sub(/\r$/, "", line); if (line == mark) exit; print line }')
    [ "$(grep -c . <<<"$ids")" = "${#DIST_EDGES[@]}" ] && printf '%s\n' "$ids"
}

# dist_wait_ids ID: waits until the coordinator has submitted every edge of
# the distribution; their ids land in DIST_IDS.
dist_wait_ids() {
    local deadline=$((SECONDS + 120)) text
    until text=$(dist_edge_ids "$1"); do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 1
    done
    mapfile -t DIST_IDS <<<"$text"
}

# dist_compare SOURCE TARGETS-DIR EDGE...: every edge's tree agrees with the
# source.
dist_compare() {
    local source=$1 targets=$2 edge
    shift 2
    for edge in "$@"; do
        road_say "   $edge: $(trees_compare "$source" "$targets/$edge" | tail -1)"
        trees_compare "$source" "$targets/$edge" >/dev/null || {
            trees_compare "$source" "$targets/$edge" | head -10 | sed 's/^/   | /'
            road_die "the edge $edge differs from the source"
        }
    done
}

distribution_case() {
    local source=$1 targets=$ROAD/distribution/targets id
    mkdir -p "$ROAD/distribution"
    id=$(dist_submit "$source" "$targets") || road_die "the distribution's submission failed: $id"
    road_say "== Distribution $id of the sample tree to ${DIST_EDGES[*]}"
    dist_follow "$id" || road_die "the distribution $id did not complete"
    dist_wait_ids "$id" || road_die "the distribution's edges have no job ids"
    road_say "   edges ran as jobs ${DIST_IDS[*]}"
    dist_compare "$source" "$targets" "${DIST_EDGES[@]}"
    # "show" tells the distribution itself, as the list lists it.
    [ "$(dist_show "$id" | tag state)" = Completed ] &&
        [ "$(dist_show "$id" | tag completed_edges)" = 2 ] ||
        road_die "show does not tell the completed distribution $id: $(dist_show "$id")"

    # The second distribution goes slowly enough to abort an edge on its way.
    local again=$ROAD/distribution/again limit=$(((BIG_MB + 7) / 8)) victim resubmitted
    DIST_LIMITS="-bandwidth=$limit -bandwidth_style=absolute -bandwidth_extention=MBytes"
    # The other edge goes on whatever becomes of the aborted one.
    DIST_DEFINITION=$ROAD/distribution/go-on.cf
    dist_definition "$DIST_DEFINITION" '[Submit Information]' \
        'Minimum Participating Nodes Optimization=FALSE'
    id=$(dist_submit "$source" "$again") || road_die "the second submission failed: $id"
    DIST_LIMITS= DIST_DEFINITION=
    road_say "== Distribution $id (at most $limit MB/s): one edge aborted by its id"
    dist_wait_ids "$id" || road_die "the edges of $id were not submitted"
    victim=${DIST_IDS[1]}
    wait_until 300 edge_running "$victim" || road_die "the edge job $victim never ran"
    # Aborted once it wrote the file with extended attributes and an ACL,
    # before the large file's end and its permission pass.
    wait_until 300 test -e "$again/${DIST_EDGES[1]}/$DIST_ATTRIBUTED" ||
        road_die "the edge job $victim never wrote $DIST_ATTRIBUTED"
    qmt abort "-job_id=$victim" >/dev/null || road_die "the edge job $victim was not aborted"
    if dist_follow "$id"; then
        road_die "the distribution $id completed although its edge $victim was aborted"
    fi
    [ "$(edge_state "$victim")" = Abort ] ||
        road_die "the edge job $victim is not aborted: $(edge_state "$victim")"
    dist_compare "$source" "$again" "${DIST_EDGES[0]}"
    resubmitted=$(qmt resubmit "-job_id=$victim" "-password=$(cat "$ROAD/user.pass")" |
        sed -n 's/.*new job id is <\([0-9]*\)>.*/\1/p') || true
    [ -n "$resubmitted" ] || road_die "the edge job $victim was not resubmitted"
    road_say "   edge job $victim resubmitted as job $resubmitted"
    dist_edge_ids "$id" | grep -qx "$resubmitted" ||
        road_die "the resubmitted edge $resubmitted is not among the distribution's edges"
    edge_follow "$resubmitted" || road_die "the resubmitted edge $resubmitted did not complete"
    # The aborted run wrote files before their permission pass; the rerun
    # gives them their extended attributes and ACL, so the edge agrees with
    # the source in everything.
    dist_compare "$source" "$again" "${DIST_EDGES[1]}"
    # Every edge completed now: so did the distribution.
    wait_until 60 dist_listed "$id" completed ||
        road_die "the distribution $id stays $(dist_show "$id" | tag state) after all its edges completed"
    [ "$(dist_show "$id" | tag completed_edges)" = 2 ] ||
        road_die "the distribution $id does not count its completed edges: $(dist_show "$id")"
    road_say "   distribution $id completed with its resubmitted edge"
}

# edge_running ID: the edge's job runs.
edge_running() { [ "$(edge_state "$1")" = Running ]; }

# dist_show ID: the tagged detailed record of the distribution.
dist_show() {
    qmt show "-job_id=$1" -application_type=2 -query=detailed -output_style=tagged -noinformation
}

# dist_record ID: the scheduler's record of a job, wherever it is.
dist_record() {
    local private part
    private=$(host_dir controller)/root/controller/scheduler/private
    for part in submit active archive; do
        [ -f "$private/$1.$part" ] && tr -d '\000\r' <"$private/$1.$part" && return 0
    done
    return 1
}

# record_value KEY: a value of the record on the input.
record_value() { sed -n "s/^$1=//p" | head -1; }

# record_lines KEY: the lines of a multi-line value of the record on the input.
record_lines() {
    awk -v key="$1=" 'index($0, key) == 1 { mark = substr($0, length(key) + 1); on = 1; next }
        on { if ($0 == mark) exit; print }'
}

# edge_jobs ID: how many jobs the scheduler knows as edges of the distribution.
edge_jobs() {
    local private file id suffix text count=0
    local -A counted=()
    private=$(host_dir controller)/root/controller/scheduler/private
    for file in "$private"/*.submit "$private"/*.active "$private"/*.archive; do
        id=${file##*/}
        id=${id%.*}
        # A job is counted once, though its file may move on while it is
        # read: from .submit to .active to .archive, the next one written
        # (under a tmp_ name first) before the last one goes.
        case $id in '*' | tmp_*) continue ;; esac
        [ -z "${counted[$id]:-}" ] || continue
        counted[$id]=1
        text=
        for suffix in submit active archive; do
            text=$(tr -d '\000\r' 2>/dev/null <"$private/$id.$suffix") && break
        done
        grep -qx "Father Id=$1" <<<"$text" && grep -qx "Application Type=4" <<<"$text" &&
            count=$((count + 1))
    done
    echo "$count"
}

# j5_job_state ID: the state of a J-5 client's replication job (application
# type 8, which the job list shows when asked for it).
j5_job_state() {
    qmt show "-job_id=$1" -application_type=8 -query=detailed -output_style=tagged \
        -noinformation | tag state
}
j5_job_ended() {
    case $(j5_job_state "$1") in
    Completed | Fail | Abort | Interuptted) return 0 ;;
    esac
    sleep 1
    return 1
}

# coordinator_pid: the running distribution coordinator of the controller.
coordinator_pid() { host_pids controller spreadhost | head -1; }

# coordinator_again PID: a coordinator other than PID runs.
coordinator_again() {
    local now
    now=$(coordinator_pid)
    [ -n "$now" ] && [ "$now" != "$1" ]
}

# edge_waits_for QUICK SLOW: the quick edge waits at a sync point (the
# scheduler's break point state) while the slow one still runs.
edge_waits_for() {
    [ "$(dist_record "$1" | record_value State)" = 400 ] &&
        [ "$(dist_record "$2" | record_value State)" = 150 ]
}

# bp_reached ID POINT: when the job reached the break point (the scheduler's
# record), empty when it never did.
bp_reached() {
    paste -d' ' <(dist_record "$1" | record_lines 'Breakpoints reached') \
        <(dist_record "$1" | record_lines 'Breakpoints reached at') | sed -n "s/^$2 //p" | head -1
}

# The distribution's settings on the road: a coordinator killed and run
# again takes up its edges; an edge whose host is down fails the
# distribution at once and names why, unless fewer edges are required; the
# edges wait for each other at the sync points.
distribution_settings_case() {
    local source=$1 base=$ROAD/distribution id pid before slow quick shown reached ended out
    mkdir -p "$base"

    # A J-5 client (its commands on the distribution kinds) finds its
    # preferences on a fresh installation and submits.
    mkdir -p "$base/j5"
    chown "$ROAD_USER:" "$base/j5"
    job_definition "$ROAD/j5.qualifiers" "$source" "$base/j5"
    out=$(qmt submit -application_type=2 "-password=$(cat "$ROAD/user.pass")" \
        "$(cat "$ROAD/j5.qualifiers")") || road_die "a J-5 client cannot submit: $out"
    id=$(sed -n 's/.*job <\([0-9]*\)> successfully submitted.*/\1/p' <<<"$out")
    [ -n "$id" ] || road_die "a J-5 client cannot submit: $out"
    road_say "== A J-5 client's job $id"
    wait_until 600 j5_job_ended "$id" || road_die "the J-5 client's job $id did not end"
    [ "$(j5_job_state "$id")" = Completed ] ||
        road_die "the J-5 client's job $id did not complete: $(j5_job_state "$id")"
    trees_compare "$source" "$base/j5" >/dev/null || road_die "the J-5 client's target differs"
    # Bad input gets its reason: a preview of no job, a description too long.
    out=$(qmt preview -job_id=999999) && road_die "the preview of no job succeeded: $out"
    grep -q "job id <999999> not found" <<<"$out" ||
        road_die "the preview of no job gives no reason: $out"
    out=$(qmt submit "-password=$(cat "$ROAD/user.pass")" "$(cat "$ROAD/j5.qualifiers")" \
        "-description=$(head -c 200000 /dev/zero | tr '\0' d)") &&
        road_die "a job with a description of 200000 characters was submitted"
    grep -q "the value of qualifier 'description' is too long: 200000 characters" <<<"$out" ||
        road_die "a description too long is not named: ${out:0:300}"

    local limit=$(((BIG_MB + 3) / 4))
    DIST_LIMITS="-bandwidth=$limit -bandwidth_style=absolute -bandwidth_extention=MBytes"
    DIST_DEFINITION=$base/retried.cf
    dist_definition "$DIST_DEFINITION" '[Recovery]' 'Number of Retries=2' 'Base Interval=0'
    id=$(dist_submit "$source" "$base/restart") || road_die "the submission failed: $id"
    DIST_LIMITS= DIST_DEFINITION=
    road_say "== Distribution $id (at most $limit MB/s): its coordinator killed with SIGKILL"
    dist_wait_ids "$id" || road_die "the edges of $id were not submitted"
    before=${DIST_IDS[*]}
    wait_until 300 edge_running "${DIST_IDS[0]}" || road_die "the edge ${DIST_IDS[0]} never ran"
    wait_until 300 edge_running "${DIST_IDS[1]}" || road_die "the edge ${DIST_IDS[1]} never ran"
    pid=$(coordinator_pid)
    [ -n "$pid" ] || road_die "no coordinator runs for $id"
    kill -KILL "$pid"
    wait_until 120 coordinator_again "$pid" || road_die "the coordinator of $id was not run again"
    road_say "   coordinator $pid killed, running again as $(coordinator_pid)"
    dist_follow "$id" || road_die "the distribution $id did not complete after its coordinator's restart"
    dist_wait_ids "$id" || road_die "the edges of $id have no job ids"
    [ "${DIST_IDS[*]}" = "$before" ] ||
        road_die "the restarted coordinator changed the edges' jobs: $before -> ${DIST_IDS[*]}"
    [ "$(edge_jobs "$id")" = 2 ] ||
        road_die "the restarted coordinator submitted edges again: $(edge_jobs "$id") edge jobs"
    dist_compare "$source" "$base/restart" "${DIST_EDGES[@]}"

    # The second edge's host is down; its job has no retries of its own.
    hub_stop target2
    zlaned_stop target2
    DIST_CORE_RETRIES=0
    id=$(dist_submit "$source" "$base/down") || road_die "the submission failed: $id"
    road_say "== Distribution $id: the host of edge ${DIST_EDGES[1]} is down, every edge required"
    if dist_follow "$id" 600; then road_die "the distribution $id completed without an edge"; fi
    dist_wait_ids "$id" || road_die "the edges of $id have no job ids"
    [ "$(edge_state "${DIST_IDS[1]}")" = Fail ] ||
        road_die "the edge ${DIST_IDS[1]} of the down host is $(edge_state "${DIST_IDS[1]}")"
    [ "$(edge_state "${DIST_IDS[0]}")" = Abort ] ||
        road_die "the other edge ${DIST_IDS[0]} went on although the distribution could no longer succeed: $(edge_state "${DIST_IDS[0]}")"
    shown=$(dist_show "$id" | tag exit_message)
    grep -q "${DIST_EDGES[1]}: .*Failed to get remote node information.*Connection refused" <<<"$shown" ||
        road_die "the distribution's message does not name why its edge failed: $shown"
    road_say "   ended Fail: ${shown:0:240}"

    DIST_DEFINITION=$base/one-required.cf
    dist_definition "$DIST_DEFINITION" '[Submit Information]' 'All Edges Required=FALSE' \
        'Minimum Participating Nodes=1'
    id=$(dist_submit "$source" "$base/one") || road_die "the submission failed: $id"
    DIST_DEFINITION= DIST_CORE_RETRIES=
    road_say "== Distribution $id: the host of edge ${DIST_EDGES[1]} is down, one edge required"
    dist_follow "$id" 600 || road_die "the distribution $id did not complete on its one edge"
    shown=$(dist_show "$id" | tag exit_message)
    grep -q "Distribution completed on 1 of 2 edges (1 required)" <<<"$shown" ||
        road_die "the distribution's message does not tell its failed edge: $shown"
    dist_compare "$source" "$base/one" "${DIST_EDGES[0]}"
    hub_start target2
    zlaned_start target2

    # The edges wait for each other before their pre and post commands: the
    # quick one waits before its post commands while the slow one sends.
    DIST_SLOW_EDGE=${DIST_EDGES[1]} DIST_SLOW_MB=$(((BIG_MB + 7) / 8))
    DIST_DEFINITION=$base/synchronised.cf
    dist_definition "$DIST_DEFINITION" '[Submit Information]' \
        'Stop Jobs Before Pre Commands=TRUE' 'Stop Jobs Before Post Commands=TRUE'
    id=$(dist_submit "$source" "$base/sync") || road_die "the submission failed: $id"
    DIST_DEFINITION= DIST_SLOW_EDGE=
    road_say "== Distribution $id: sync points before pre and post commands, edge ${DIST_EDGES[1]} slow"
    dist_wait_ids "$id" || road_die "the edges of $id were not submitted"
    quick=${DIST_IDS[0]} slow=${DIST_IDS[1]}
    wait_until 600 edge_waits_for "$quick" "$slow" ||
        road_die "the quick edge $quick never waited for the slow one $slow"
    road_say "   edge $quick waits while edge $slow sends"
    dist_follow "$id" || road_die "the synchronised distribution $id did not complete"
    reached=$(bp_reached "$slow" brk_b4_post_cmd)
    ended=$(dist_record "$quick" | record_value 'End Time')
    [ -n "$reached" ] && [ -n "$ended" ] && [ "$ended" -ge "$reached" ] ||
        road_die "the quick edge ended ($ended) before the slow one reached its post commands ($reached)"
    for point in brk_b4_pre_cmd brk_b4_post_cmd brk_core_finished; do
        [ -n "$(bp_reached "$quick" $point)" ] && [ -n "$(bp_reached "$slow" $point)" ] ||
            road_die "an edge passed the sync point $point without stopping"
    done
    dist_compare "$source" "$base/sync" "${DIST_EDGES[@]}"
}

