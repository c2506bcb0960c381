# Sourced by the benchmarks: a scratch folder, and nginx over a folder on a free loopback port.
#   make_work_dir                   sets $work, removed (and nginx stopped) when the script ends
#   start_nginx WORK_DIR ROOT_DIR [CERT KEY]
#                                   sets $nginx_port and $nginx_pid; stop_nginx stops it. With a
#                                   certificate and its key, nginx speaks TLS (https) on that port.
nginx_pid=
nginx_port=
# curl, wget and the runner fetch from the local server directly, whatever proxy the machine names.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY

make_work_dir() {
    work=$(mktemp -d)
    # The runner keeps its history in the data folder: the scratch one, never the user's.
    export XDG_DATA_HOME="$work/data"
    trap 'stop_nginx; command -v stop_xvfb > /dev/null && stop_xvfb; rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM
}

start_nginx() {
    work_dir=$1
    root_dir=$2
    tls=
    if [ $# -ge 4 ]; then
        tls="ssl_certificate $3; ssl_certificate_key $4;"
    fi
    # Debian puts nginx in /usr/sbin, which a user's PATH may lack.
    nginx=${NGINX:-$(PATH="$PATH:/usr/sbin:/sbin" command -v nginx || true)}
    [ -n "$nginx" ] && [ -x "$nginx" ] || { echo "nginx is needed: bash scripts/bench.sh installs it" >&2; exit 1; }
    mkdir -p "$work_dir/logs" "$work_dir/tmp"
    # nginx's workers may run as another user; let them read the files.
    chmod -R a+rX "$root_dir"
    chmod 755 "$work_dir" "$(dirname "$root_dir")"
    nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
    cat > "$work_dir/nginx.conf" << CONF
worker_processes 1;
daemon off;
pid $work_dir/nginx.pid;
error_log $work_dir/logs/error.log;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $work_dir/tmp/body;
    proxy_temp_path $work_dir/tmp/proxy;
    fastcgi_temp_path $work_dir/tmp/fastcgi;
    uwsgi_temp_path $work_dir/tmp/uwsgi;
    scgi_temp_path $work_dir/tmp/scgi;
    sendfile on;
    # As the measurements are taken: one connection may carry a long run of days.
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$nginx_port${tls:+ ssl};
        $tls
        root $root_dir;
    }
}
CONF
    "$nginx" -p "$work_dir" -c "$work_dir/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 1 100); do
        python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$nginx_port" \
            2> /dev/null && return 0
        sleep 0.1
    done
    echo "nginx did not come up" >&2
    exit 1
}

stop_nginx() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2> /dev/null || true
        wait "$nginx_pid" 2> /dev/null || true
        nginx_pid=
    fi
}
