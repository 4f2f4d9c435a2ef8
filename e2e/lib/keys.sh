# The host's client keys against a job's owner: while an express job and a
# wide-area job run, a watcher running as the road's account takes every
# descriptor of the account's processes, stops them with ptrace and reads
# their memory, looking for either client key of the controller (its PEM
# text, its DER form, its private number either way round) and their pass
# phrases, and has any key agent's socket it takes sign a digest of its
# own. It must find nothing and get no signature, the job engine and its
# transfer programs (which hold the agent's socket) must be closed to it,
# and both jobs must complete; the target's transfer engine approves the
# wide-area job only for a requester that presented the controller's
# client certificate. KEY_WATCHER names the watcher's program when the
# build tree has none (a tree of an earlier version, to see the attack
# succeed there).

# key_needles FILE: the secrets the watcher looks for, one "label hex" a
# line, read as root from the controller's root-only files.
key_needles() {
    local out=$1 registry key phrase
    registry=$(host_dir controller)/registry
    python3 - "$out" \
        "$(host_dir controller)/root/config/SSL/qmt_client_key.pem" \
        "$(sed -n 's/^SslClientDefaultPass=sz://p' "$registry/HKEY_LOCAL_MACHINE.secret.reg")" \
        "$(host_dir controller)/zlane/ssl/zl_client_key.pem" \
        "$(sed -n 's/^ClientKeyPhrase=sz://p' "$registry/HKEY_LOCAL_MACHINE.secret.reg")" \
        "$(sed -n 's/^Color=sz://p' "$registry/HKEY_CURRENT_USER.0.reg" 2>/dev/null)" \
        "$(host_color_phrase controller)" <<'PY'
import re, subprocess, sys
out, qmt_key, qmt_phrase, zl_key, zl_phrase, color, color_plain = sys.argv[1:8]
lines = []
def add(label, data):
    if len(data) >= 8:
        lines.append(f"{label} {data.hex()}")
# A phrase the installation left at its built-in default is in every
# program's text: only a stored one is looked for.
for label, key, stored, default in (("qmt", qmt_key, qmt_phrase, "gulbroket"),
                                    ("zl", zl_key, zl_phrase, "vxdemoclnt")):
    phrase = stored or default
    run = lambda *args: subprocess.run(["openssl", "pkey", "-in", key, "-passin",
                                        "pass:" + phrase, *args],
                                       check=True, capture_output=True).stdout
    pem = run()
    der = run("-outform", "DER")
    text = run("-noout", "-text").decode()
    scalar = bytes.fromhex(re.search(r"priv:\s*((?:[0-9a-f]{2}:?\s*)+)", text)
                           .group(1).replace(":", "").replace(" ", "").replace("\n", ""))
    scalar = scalar.lstrip(b"\0") if len(scalar) > 32 else scalar
    body = b"".join(l for l in pem.splitlines() if not l.startswith(b"-----"))
    add(f"{label}-pem", body[:48])
    add(f"{label}-pem-line", pem.splitlines()[1])
    add(f"{label}-der", der[:56])
    add(f"{label}-private", scalar)
    add(f"{label}-private-reversed", scalar[::-1])
    if stored:
        add(f"{label}-phrase", stored.encode())
if color:
    add("color-phrase", color.encode())
if color_plain:
    add("color-phrase-plain", color_plain.encode())
open(out, "w").write("\n".join(lines) + "\n")
PY
}

# keys_case: the two jobs under the watcher, on a small tree of their own.
keys_case() {
    local dir=$ROAD/keys security common_name id transport
    mkdir -p "$dir/data"
    chown "$ROAD_USER:" "$dir" "$dir/data"
    python3 "$E2E_LIB/tree.py" make "$dir/data/source" --files 40 --big-mb 4 --owner "$ROAD_USER"
    key_needles "$dir/needles"
    # The watcher runs from the road (the build tree may lie where the
    # account cannot reach it); its needles are its own to read.
    cp "${KEY_WATCHER:-$BUILD/tests/job_key_watcher}" "$dir/"
    chown "$ROAD_USER:" "$dir/needles" "$dir/job_key_watcher"
    chmod 0600 "$dir/needles"
    # The target's transfer engine approves only the controller's engine
    # certificate: the wide-area job completes only if its transfer agent
    # presented it, through the key agent.
    security=$(host_dir target)/system/config/corvalen.security
    cp -p "$security" "$dir/corvalen.security.saved"
    common_name=$(openssl x509 -noout -subject -nameopt multiline \
        -in "$(host_dir controller)/zlane/ssl/zl_client_cert.pem" |
        sed -n 's/^ *commonName *= *//p')
    [ -n "$common_name" ] || road_die "the controller's engine certificate names no common name"
    printf '%s\n' 'requester -user=*' "criteria -common_name=\"$common_name\"" \
        'actions -approved -overwrite -remote_command' >"$security"
    road_say "== The host's keys against a job's owner: a watcher as $ROAD_USER while two jobs run"
    # As a program of the controller it carries the road's mark, so the
    # road's end stops it also when a job fails.
    host_run controller setpriv "--reuid=$ROAD_USER" "--regid=$(id -g "$ROAD_USER")" \
        --init-groups "$dir/job_key_watcher" "$dir/needles" "$dir/watcher.out" \
        "$dir/watcher.stop" >"$dir/watcher.log" 2>&1 &
    local watcher=$!
    # Each job is held to 1 MB/s, so that its engine's processes live a
    # few seconds, long enough to be seen.
    for transport in "" -nolan_transport; do
        JOB_TRANSPORT=$transport \
            JOB_LIMITS="-bandwidth=1 -bandwidth_style=absolute -bandwidth_extention=MBytes" \
            job_definition "$ROAD/job.qualifiers" "$dir/data/source" \
            "$dir/data/target${transport:+-wan}"
        id=$(job_submit "$ROAD/job.qualifiers") || road_die "the submission failed: $id"
        job_follow "$id" 600 >"$dir/follow.$id" || {
            cat "$dir/follow.$id"
            sed 's/^/  | /' "$(job_dir "$id")/report.log" >&2 || true
            road_die "job $id (${transport:-express}) did not complete under the watcher"
        }
        trees_compare "$dir/data/source" "$dir/data/target${transport:+-wan}" >/dev/null ||
            road_die "the target of job $id differs from the source"
        road_say "   job $id (${transport:-express}) completed"
    done
    touch "$dir/watcher.stop"
    wait "$watcher" || road_die "the watcher failed: $(cat "$dir/watcher.log")"
    cp -p "$dir/corvalen.security.saved" "$security"
    sed 's/^/   watcher: /' "$dir/watcher.out"
    ! grep -q '^found ' "$dir/watcher.out" ||
        road_die "a process of the job's owner gave away a host key or its phrase"
    ! grep -qE '^(agents|signed) [^ ]+ [1-9]' "$dir/watcher.out" ||
        road_die "a process of the job's owner lent the watcher the key agent's socket"
    # Every program that holds the agent's socket is closed to its owner
    # from its exec on. (A sanitizer build's leak check makes a process
    # dumpable for its last moments, once the socket is closed: the
    # watcher may read it then.)
    local comm
    for comm in jobengine lanxfer xferagent; do
        grep -qE "^seen $comm [1-9]" "$dir/watcher.out" ||
            road_die "the watcher never saw a $comm"
        grep -qE "^closed $comm [1-9]" "$dir/watcher.out" ||
            road_die "a $comm was open to the job's owner"
    done
    road_say "   nothing of the host's keys or their phrases in the owner's reach"
}
