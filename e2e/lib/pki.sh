# TLS files of the road's hosts, made with openssl until the set-up program
# makes them: one CA for the road, and for each host a server certificate
# (its name, localhost and 127.0.0.1) and a client certificate, each key
# under the installation's default pass phrase of its kind, in the files
# and places the installation's SSL settings name by default.

pki_ca() {
    local ca=$ROAD/ca
    [ -f "$ca/ca.pem" ] && return 0
    mkdir -p "$ca"
    chmod 0700 "$ca"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
        -keyout "$ca/ca.key" -out "$ca/ca.pem" -days 3650 -subj "/CN=Vantorix road CA" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null ||
        road_die "openssl could not make the road's CA"
}

# pki_cert CN PASS OUT-CERT OUT-KEY [SUBJECT-ALT-NAMES]
pki_cert() {
    local cn=$1 pass=$2 cert=$3 key=$4 alt=${5:-}
    local ca=$ROAD/ca ext
    ext=$(mktemp "$ca/ext.XXXXXX")
    printf 'basicConstraints=CA:FALSE\n' >"$ext"
    [ -z "$alt" ] || printf 'subjectAltName=%s\n' "$alt" >>"$ext"
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -passout "pass:$pass" \
        -keyout "$key" -subj "/CN=$cn" -out "$ca/req.csr" 2>/dev/null &&
        openssl x509 -req -in "$ca/req.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" \
            -CAcreateserial -days 3650 -extfile "$ext" -out "$cert" 2>/dev/null ||
        road_die "openssl could not make the certificate of $cn"
    chmod 0600 "$key"
    rm -f "$ext" "$ca/req.csr"
}

# pki_host NAME: the TLS files of one host.
pki_host() {
    local name=$1 ssl hash
    pki_ca
    ssl=$(host_dir "$name")/root/config/SSL
    mkdir -p "$ssl/cert"
    pki_cert "$name" gulbrosrv "$ssl/qmt_server_cert.pem" "$ssl/qmt_server_key.pem" \
        "DNS:localhost,IP:127.0.0.1,DNS:$(hostname)"
    pki_cert "$name client" gulbroket "$ssl/qmt_client_cert.pem" "$ssl/qmt_client_key.pem"
    # Jobs run as their owners and present the host's client certificate:
    # its key (under its pass phrase) must be readable to them.
    chmod 0644 "$ssl/qmt_client_key.pem"
    cp "$ROAD/ca/ca.pem" "$ssl/trusted_ca_cert.pem"
    hash=$(openssl x509 -hash -noout -in "$ROAD/ca/ca.pem")
    cp "$ROAD/ca/ca.pem" "$ssl/cert/$hash.0"
    # The transfer engine keeps TLS files of its own in its binaries folder,
    # keys under its own default pass phrases.
    local zl=$(host_dir "$name")/zlane/ssl
    mkdir -p "$zl/trusted_ca"
    pki_cert "$name" vxdemosrvr "$zl/zl_server_cert.pem" "$zl/zl_server_key.pem" \
        "DNS:localhost,IP:127.0.0.1,DNS:$(hostname)"
    pki_cert "$name client" vxdemoclnt "$zl/zl_client_cert.pem" "$zl/zl_client_key.pem"
    chmod 0644 "$zl/zl_client_key.pem"
    cp "$ROAD/ca/ca.pem" "$zl/trusted_ca_cert.pem"
    cp "$ROAD/ca/ca.pem" "$zl/trusted_ca/$hash.0"
    # The SSL settings of control (console, C API) and data (job)
    # connections, as the set-up writes them: every default.
    local conf
    for conf in ssl_control.conf ssl_data.conf; do
        printf '%s\r\n' '[Server SSL Configuration]' '[Client SSL Configuration]' >"$ssl/$conf"
    done
}
