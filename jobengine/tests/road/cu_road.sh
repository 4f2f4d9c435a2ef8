# A continuous-update job on the replication road: both hosts up, the job
# submitted, its cycle found. Shared by the road check of continuous update
# and its latency benchmark. Expects ROAD, BUILD, ROAD_USER and CU_COMMAND
# (the jobengine_cu_command program) to be set; uses the road's helpers.
CU_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../../e2e/lib/road.sh
. "$CU_LIB/../../../e2e/lib/road.sh"

# cu_road_up: a fresh road with both hosts started. The controller also
# answers for clients of continuous update, whose installation root is
# looked up under a key of their own.
cu_road_up() {
    road_fresh
    road_user
    road_install
    hosts_up
    host_reg controller 'SOFTWARE\Vantorix\J5' RootDir "$(host_dir controller)/root"
    mkdir -p "$ROAD/data/source"
    chown -R "$ROAD_USER:" "$ROAD/data"
}

# cu_road_down: every process of the road stopped, its account removed.
cu_road_down() {
    hosts_down >/dev/null 2>&1 || true
    road_user_remove
}

# cu_command WORD...: one command line through the continuous-update client,
# logged on to the controller as the road's user.
cu_command() {
    {
        printf '%s ' "$@"
        printf ' -controller=127.0.0.1 -controller_port=%s -controller_ssl' \
            "$(host_port controller hub)"
        printf ' -controller_user=%s -controller_password=%s' "$ROAD_USER" "$(cat "$ROAD/user.pass")"
    } | host_run controller "$CU_COMMAND" 2>&1
}

# cu_submit SOURCE TARGET: submits the road's job as a continuous-update job
# and prints its id.
cu_submit() {
    local out
    job_definition "$ROAD/job.qualifiers" "$1" "$2"
    out=$(cu_command submit "-password=$(cat "$ROAD/user.pass")" "$(cat "$ROAD/job.qualifiers")" \
        -run_option=continuous_update) || { printf '%s\n' "$out"; return 1; }
    sed -n 's/.*job <\([0-9]*\)> successfully submitted.*/\1/p' <<<"$out" | grep . ||
        { printf '%s\n' "$out"; return 1; }
}

# cu_active_dir: the directory of the job's run in the scheduler's active
# store (each cycle of periodic full synchronisation is a run of its own).
cu_active_dir() {
    local store dir
    store=$(host_dir controller)/root/controller/scheduler/active
    for dir in "$store"/[0-9]*; do
        [ -f "$dir/job.cf" ] && echo "$dir" && return 0
    done
    return 1
}

# cu_job_value DIR KEY: a value of the run's job file.
cu_job_value() { sed -n "s/^$2=//p" "$1/job.cf" 2>/dev/null | tr -d '\r' | head -1; }

# cu_in_cycle DIR: the run waits for changes (stage 14, its scanner going).
cu_in_cycle() { [ "$(cu_job_value "$1" State)" = 14 ]; }

# cu_trees_agree SOURCE TARGET: the target holds what the source holds.
cu_trees_agree() { trees_compare "$1" "$2" >/dev/null 2>&1; }

# cu_same_content A B: the two files hold the same bytes.
cu_same_content() { cmp -s "$1" "$2"; }

# cu_same_second_rewrite SOURCE TARGET SETTLE: a file copied with the time
# T.100 is rewritten in place at the same size and given T.900, in the same
# second: its size and whole-second time match the target's copy, but the
# scanner saw the write, so the new contents reach the target within
# SETTLE seconds.
cu_same_second_rewrite() {
    local source=$1/same.txt target=$2/same.txt settle=$3 when
    when=$(($(date +%s) - 3600))
    su "$ROAD_USER" -s /bin/sh -c "printf 'first text\n' >'$source' && touch -d @$when.100 '$source'"
    wait_until 60 cu_same_content "$source" "$target" ||
        road_die "same.txt was not copied to the target"
    # One program writes and sets the time, so that no answer of the
    # scanner falls between the two.
    su "$ROAD_USER" -s /bin/sh -c "exec python3 -c '
import os, sys
with open(sys.argv[1], \"r+b\") as f:
    f.write(b\"other text\n\")
    f.flush()
    os.utime(f.fileno(), ns=(int(sys.argv[2]) * 10**9 + 900000000,) * 2)
' '$source' $when"
    local started=$SECONDS
    wait_until "$settle" cu_same_content "$source" "$target" ||
        road_die "the same-second rewrite of same.txt did not reach the target within $settle s (it holds: $(cat "$target"))"
    road_say "   the same-second rewrite reached the target in $((SECONDS - started)) s"
}
