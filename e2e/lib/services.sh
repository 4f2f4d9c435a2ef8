# Starting and stopping a host's services: the connection service, the
# scheduler service and the performance sampler (installed as platform
# services by the set-up program and run through the service manager's
# stand-in), and the transfer engine's daemon. Each runs with the host's
# environment; output goes to the host's logs.

# port_open PORT: something listens on 127.0.0.1:PORT.
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# service_start NAME SERVICE LABEL: starts an installed service of the host
# detached, as the service manager would.
service_start() {
    local name=$1 service=$2 label=$3
    host_run "$name" "$BUILD/bin/servicectl" start "$service" >>"$(host_dir "$name")/logs/$label.out" 2>&1 ||
        road_die "the service $service of $name did not start (see $(host_dir "$name")/logs/$label.out)"
}

service_stop() {
    local name=$1 service=$2 label=$3
    host_run "$name" "$BUILD/bin/servicectl" stop "$service" >>"$(host_dir "$name")/logs/$label.out" 2>&1 || true
}

hub_start() {
    local name=$1
    service_start "$name" "Vantorix Server" hub
    wait_until 30 port_open "$(host_port "$name" hub)" ||
        road_die "the connection server of $name does not listen (see $(host_dir "$name")/logs/hub.out)"
}

hub_stop() {
    service_stop "$1" "Vantorix Server" hub
}

sched_start() {
    local name=$1
    service_start "$name" "Vantorix Scheduler" sched
    wait_until 30 port_open "$(host_port "$name" sched)" ||
        road_die "the scheduler of $name does not listen (see $(host_dir "$name")/logs/sched.out)"
}

sched_stop() {
    service_stop "$1" "Vantorix Scheduler" sched
}

# perf_start NAME: the performance sampler, up once the scheduler's health
# check finds it with the scheduler's other daemons.
perf_start() {
    local name=$1
    service_start "$name" "Vantorix Performance Server" perf
    wait_until 60 health_check "$name" ||
        road_die "the scheduler's health check on $name fails: $(health_check_text "$name")"
}

perf_stop() {
    service_stop "$1" "Vantorix Performance Server" perf
}

# health_check NAME: the C API's check of the local scheduler's daemons
# (health_check_text prints what it found).
health_check() { health_check_text "$1" >/dev/null; }
health_check_text() {
    echo "__health_check -local_scheduler" | host_run "$1" "$BUILD/bin/qmtcli" 2>&1
}

zlaned_start() {
    local name=$1 dir out
    dir=$(host_dir "$name")
    # Logons under TLS only: the daemon refuses a plain session before its
    # logon.
    host_run "$name" "$dir/zlane/zlaned" -port="$(host_port "$name" zlane)" -interval=1 -require_ssl \
        </dev/null >"$dir/logs/zlaned.out" 2>&1 ||
        road_die "the transfer engine's daemon of $name did not start: $(cat "$dir/logs/zlaned.out")"
    out=$(sed -n 's/.*zlaned started (pid \([0-9]*\)).*/\1/p' "$dir/logs/zlaned.out" | tail -1)
    [ -n "$out" ] || road_die "the transfer engine's daemon of $name gave no pid"
    echo "$out" >"$dir/pid.zlaned"
    wait_until 30 port_open "$(host_port "$name" zlane)" ||
        road_die "the transfer engine's daemon of $name does not listen"
}

zlaned_stop() {
    local name=$1 port
    port=$(host_port "$name" zlane)
    # The daemon samples its kill file (named after its port as a 16-bit
    # number) every interval.
    : >"$(host_dir "$name")/run/zlaned_$(((port + 32768) % 65536 - 32768)).kill"
    service_wait "$name" zlaned 10
}

# service_wait NAME LABEL SECONDS: waits for a service to end; ends it with
# SIGTERM, then SIGKILL, when it does not.
service_wait() {
    local name=$1 label=$2 limit=$3 file pid
    file="$(host_dir "$name")/pid.$label"
    [ -f "$file" ] || return 0
    pid=$(cat "$file")
    if ! wait_until "$limit" pid_gone "$pid"; then
        road_warn "$label of $name did not stop within ${limit}s: terminating it"
        kill -TERM "$pid" 2>/dev/null
        wait_until 5 pid_gone "$pid" || kill -KILL "$pid" 2>/dev/null
    fi
    rm -f "$file"
}
pid_gone() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
