# The road's two transfer engines driven alone, as the job engine's
# transfer stage starts them, from the controller to the target host: the
# express client (lanxfer), whose sessions the target's connection server
# hands to lanxfer's server mode, and the transfer agent running zlane
# against the target's transfer engine daemon. Both run as the road's
# account and log on to the target as it. Each function copies SOURCE to
# TARGET and fails loudly when the engine reports a failure;
# engine_check_copy then compares the trees. Where NAME_prepare and
# NAME_run exist beside NAME_copy, the first does what the job engine has
# done before the engine starts and the second is the engine's own run.
# Expects the road up (road_begin) and BUILD, ROAD, ROAD_USER set.
#
# ENGINE_EXPRESS_TLS=0 runs the express client without TLS (the road's job
# uses TLS, and the road's connection servers refuse plain sessions).
# ENGINE_WAN_MODEL=1 makes zlane send the differences against
# the target's older copy of each file (the job's differential transfer).
# ENGINE_WAN_WINDOW sets zlane's acknowledgement window (32 packets, as
# the job's streams run it).
# ENGINE_COUNT_BYTES=1 routes the engine's connection through a counting
# relay and prints the bytes the controller sent (the relay slows the copy:
# counted runs are never timed).

# engine_work NAME: a fresh folder of the road's account for one run's
# parameter files, lists and logs (kept after a failure).
engine_work() {
    local dir=$ROAD/engines/$1
    rm -rf "$dir"
    mkdir -p "$dir"
    chown "$ROAD_USER:" "$ROAD/engines" "$dir"
    chmod 0700 "$dir"
    printf '%s\n' "$dir"
}

# ENGINE_WITH_KEY_AGENT (python, as root): runs the key agent beside the
# command that follows its program's name, which gets the askers' end as
# descriptor 5 and keeps descriptor 3; the agent ends with the command.
ENGINE_WITH_KEY_AGENT='
import fcntl, os, socket, subprocess, sys
program, command = sys.argv[1], sys.argv[2:]
serve, asker = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
control, watched = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
high = [fcntl.fcntl(s.fileno(), fcntl.F_DUPFD, 10) for s in (serve, watched, asker)]
def as_agent():
    os.dup2(high[0], 3)
    os.dup2(high[1], 4)
agent = subprocess.Popen([program], preexec_fn=as_agent, pass_fds=(3, 4))
for fd in high[:2]:
    os.close(fd)
serve.close()
watched.close()
code = subprocess.call(command, preexec_fn=lambda: os.dup2(high[2], 5), pass_fds=(3, 5))
os.close(high[2])
asker.close()
control.close()
agent.wait()
sys.exit(code)
'

# engine_as_user COMMAND...: runs COMMAND on the controller as the road's
# account, as the scheduler runs a job engine.
engine_as_user() {
    host_run controller setpriv --reuid="$ROAD_USER" --regid="$ROAD_USER" --init-groups \
        env PATH=/usr/bin:/bin "$@"
}

# engine_check_copy SOURCE TARGET: every file of SOURCE is in TARGET with
# the same bytes and nothing else is (directories' own facts are the job's
# later stages', not the engines'); otherwise the differences are shown and
# the run fails. Kept apart from the copy, so that it is never timed.
engine_check_copy() {
    python3 - "$1" "$2" <<'PY' >&2 || road_die "the engine's copy in $2 differs from its source $1"
import filecmp, os, sys
def files(root):
    return {os.path.relpath(os.path.join(d, f), root)
            for d, _, names in os.walk(root) for f in names}
source, target = sys.argv[1:3]
want, got = files(source), files(target)
problems = [f"missing: {name}" for name in sorted(want - got)]
problems += [f"not in the source: {name}" for name in sorted(got - want)]
problems += [f"differs: {name}" for name in sorted(want & got)
             if not filecmp.cmp(os.path.join(source, name), os.path.join(target, name), False)]
for line in problems[:10]:
    print("  | " + line)
sys.exit(1 if problems else 0)
PY
}

# engine_relay PORT WORK: a relay of 127.0.0.1 to PORT that counts the bytes
# it passes from the client to the server into WORK/relay.bytes; prints the
# relay's port. It ends after its first connection closes.
engine_relay() {
    local port=$1 work=$2
    # Its output goes to a file: the caller reads the port through $(...).
    VX_E2E_ROAD=$ROAD python3 - "$port" "$work/relay.bytes" "$work/relay.port" >"$work/relay.out" 2>&1 <<'PY' &
import os, socket, sys, threading
target, count_file, port_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(port_file + ".tmp", "w") as out:
    out.write(str(listener.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
client, _ = listener.accept()
server = socket.create_connection(("127.0.0.1", target))
# The engines' small requests and answers pass at once, as they would
# without the relay.
for end in (client, server):
    end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
sent = [0]
def pump(source, sink, counted):
    while True:
        data = source.recv(1 << 20)
        if not data:
            break
        sink.sendall(data)
        if counted:
            sent[0] += len(data)
    try:
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass
back = threading.Thread(target=pump, args=(server, client, False))
back.start()
pump(client, server, True)
back.join()
with open(count_file, "w") as out:
    out.write(str(sent[0]))
PY
    wait_until 10 test -s "$work/relay.port" || road_die "the counting relay did not start"
    cat "$work/relay.port"
}

# engine_relay_bytes WORK: the relay's count once it has ended.
engine_relay_bytes() {
    wait_until 30 test -s "$1/relay.bytes" || road_die "the counting relay did not end"
    cat "$1/relay.bytes"
}

# The express parameter file (express.cf) written through the build's own
# configuration library; the password arrives on standard input.
ENGINE_EXPRESS_CF=$(cat <<'PY'
import ctypes, sys
path, lib, source, target, work, port, tls, user = sys.argv[1:9]
password = sys.stdin.read()
base = ctypes.CDLL(lib + "/libbaselib.so", mode=ctypes.RTLD_GLOBAL)
tables = ctypes.CDLL(lib + "/libkeytables.so", mode=ctypes.RTLD_GLOBAL)
tables.vxe_get_cf_table.restype = ctypes.c_void_p
handle = ctypes.c_void_p()
ok = base.conf_allocate_handle(ctypes.byref(handle)) and base.conf_set_table(
    handle, ctypes.c_void_p(tables.vxe_get_cf_table()), tables.vxe_get_cf_keys_number())
def text(key, value):
    return base.conf_set_string_field_by_const(handle, key, value.encode())
texts = {3: "127.0.0.1", 4: user, 5: password,
         11: work + "/1_job.cf", 12: work + "/files.rpl", 13: source, 14: target,
         15: work + "/express_ack.rpl", 16: work + "/express_nack.rpl",
         7: work + "/express_client.log"}
ok = ok and all(text(key, value) for key, value in texts.items() if value)
ok = ok and base.conf_set_int_field_by_const(handle, 2, 1)
ok = ok and base.conf_set_int_field_by_const(handle, 40, int(port))
ok = ok and base.conf_set_bool_field_by_const(handle, 24, 1)
ok = ok and base.conf_set_bool_field_by_const(handle, 35, 1 if tls == "1" else 0)
ok = ok and base.conf_write(handle, path.encode())
base.conf_free_handle(ctypes.byref(handle))
sys.exit(0 if ok else 1)
PY
)

# engine_express_prepare SOURCE TARGET: what the transfer stage has ready
# before it starts the express client: a fresh work folder (ENGINE_WORK)
# and the parameter file, the password enciphered as the client reads it,
# the file the account's alone. Timed runs call it before their clock
# starts: the transfer stage writes the file in a few microseconds, this
# script's writer takes a Python start and a library load.
engine_express_prepare() {
    local source=$1 target=$2 port
    ENGINE_WORK=$(engine_work express)
    port=$(host_port target hub)
    [ "${ENGINE_COUNT_BYTES:-0}" != 1 ] || port=$(engine_relay "$port" "$ENGINE_WORK")
    engine_as_user python3 -c "$ENGINE_EXPRESS_CF" "$ENGINE_WORK/express.cf" "$BUILD/lib" \
        "$source" "$target" "$ENGINE_WORK" "$port" "${ENGINE_EXPRESS_TLS:-1}" "$ROAD_USER" \
        <"$ROAD/user.pass" || road_die "cannot write the express parameter file in $ENGINE_WORK"
    ENGINE_SOURCE=$source
}

# engine_express_run: the express client on the list of the prepared
# SOURCE's files (listed here, as the snapshot lists them for the job).
engine_express_run() {
    local work=$ENGINE_WORK code=0
    (cd "$ENGINE_SOURCE" && find "$PWD" -type f) >"$work/files.rpl"
    chown "$ROAD_USER:" "$work/files.rpl"
    engine_as_user "VXE_MODE=VXE_CLIENT" "VXE_CONFIG_FILE=$work/express.cf" "$BUILD/bin/lanxfer" \
        >"$work/lanxfer.out" 2>&1 || code=$?
    rm -f "$work/express.cf"
    if [ "$code" != 0 ]; then
        cat "$work/lanxfer.out" "$work/1_job.cf" 2>/dev/null | grep -a -- '-[EFW]-' | tail -10 |
            sed 's/^/  | /' >&2 || true
        road_die "the express client failed (exit $code; see $work)"
    fi
    [ "${ENGINE_COUNT_BYTES:-0}" != 1 ] || engine_relay_bytes "$work"
}

# engine_express_copy SOURCE TARGET: the express client on the list of
# SOURCE's files, into TARGET on the target host.
engine_express_copy() {
    engine_express_prepare "$1" "$2"
    engine_express_run
}

# engine_zlane_quoted TEXT: TEXT as a quoted value of a zlane command line
# (its backslashes and quotes escaped).
engine_zlane_quoted() {
    local text=${1//\\/\\\\}
    printf '"%s"' "${text//\"/\\\"}"
}

# engine_wan_copy SOURCE TARGET: the transfer agent running zlane on
# SOURCE's tree, into TARGET on the target host through its transfer engine
# daemon, under TLS as the road's job runs it.
engine_wan_copy() {
    local source=$1 target=$2 work port line code=0
    work=$(engine_work wan)
    port=$(host_port target zlane)
    [ "${ENGINE_COUNT_BYTES:-0}" != 1 ] || port=$(engine_relay "$port" "$work")
    line="zlane $(engine_zlane_quoted "$source/*") $(engine_zlane_quoted "\\\\127.0.0.1\\$target/")"
    line+=" -recursion=both -user=$(engine_zlane_quoted "$ROAD_USER")"
    line+=" -password=$(engine_zlane_quoted "$(cat "$ROAD/user.pass")")"
    line+=" -encrypt -authenticate=cert -port=$port -error_abort -log_format=total"
    line+=' -replace -path_create=all -preserve="modification,noprotection"'
    # The pacing the job's streams give the engine.
    line+=" -max_window_size=${ENGINE_WAN_WINDOW:-32} -ack_interval=4 -max_small_file=55000"
    line+=" -log_file=$(engine_zlane_quoted "$work/zlane.log")"
    [ "${ENGINE_WAN_MODEL:-0}" != 1 ] || line+=" -model -model_table_size=100"
    # The method a job with compression asks for (it turns "power" and
    # "normal" into this one).
    [ "${ENGINE_WAN_COMPRESS:-0}" != 1 ] || line+=' -compression="ap"'
    # The target folder exists before the transfer, as the job's earlier
    # stages make it: zlane copies a tree into a folder that is there.
    engine_as_user mkdir -p "$target" || road_die "cannot make the target folder $target"
    # The command line travels through an inherited pipe, as the job engine
    # hands it over, and a key agent of root's signs with the host's client
    # key, as the scheduler starts one beside a job's stage: neither the
    # line nor the key shows in the process list or the environment.
    host_run controller python3 -c "$ENGINE_WITH_KEY_AGENT" "$BUILD/bin/keyagent" \
        setpriv --reuid="$ROAD_USER" --regid="$ROAD_USER" --init-groups env PATH=/usr/bin:/bin \
        "CV_HOME_DIR=$work" VX_JOB_SECRETS_FD=3 VX_JOB_KEY_AGENT_FD=5 \
        "VANTORIX_CONFIG_FILE=$work/1_job.cf" "ZLANE_ACK_FILE=$work/zlane_ack.rpl" \
        "ZLANE_NACK_FILE=$work/zlane_nack.rpl" "$BUILD/bin/xferagent" >"$work/xferagent.out" 2>&1 \
        3< <(ZLANE_LINE=$line python3 -c '
import os, sys
line = os.environb[b"ZLANE_LINE"]
sys.stdout.buffer.write(b"command " + str(len(line)).encode() + b"\n" + line)') || code=$?
    if [ "$code" != 0 ]; then
        cat "$work/xferagent.out" "$work/zlane.log" 2>/dev/null | tail -20 | sed 's/^/  | /' >&2 ||
            true
        road_die "the transfer agent failed (exit $code; see $work)"
    fi
    [ "${ENGINE_COUNT_BYTES:-0}" != 1 ] || engine_relay_bytes "$work"
}
