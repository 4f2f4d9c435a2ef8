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
