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
 -transfer_streams=2 -max_retries=3 -base_interval=10 ${DIST_LIMITS:-}
EOF
}

# dist_edge_file DIR EDGE HOST TARGET: the edge's override file: its target
# directory and its host's ports.
dist_edge_file() {
    local dir=$1 edge=$2 host=$3 target=$4
    printf '%s\r\n' '[Replication]' "Target dir=$target" '[Zephlane Qualifiers]' \
        "Satellite info Port=$(host_port "$host" hub)" \
        "Satellite data Port=$(host_port "$host" zlane)" 'Use Alternate Ports=TRUE' \
        >"$dir/$edge.cf"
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
        "-edges=($(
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

    # The second distribution goes slowly enough to abort an edge on its way.
    local again=$ROAD/distribution/again limit=$(((BIG_MB + 7) / 8)) victim resubmitted
    DIST_LIMITS="-bandwidth=$limit -bandwidth_style=absolute -bandwidth_extention=MBytes"
    id=$(dist_submit "$source" "$again") || road_die "the second submission failed: $id"
    DIST_LIMITS=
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
}

# edge_running ID: the edge's job runs.
edge_running() { [ "$(edge_state "$1")" = Running ]; }
