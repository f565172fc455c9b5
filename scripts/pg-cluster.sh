#!/usr/bin/env bash
# Throw-away PostgreSQL clusters for tests and benchmarks. A cluster is one temporary folder
# holding its data, its log and its Unix socket; TCP listens on loopback only (unless a setting
# given to create says otherwise) on a free port. The server runs as the postgres user when
# called by root (it refuses root). Every connection is trusted: nothing here is for real data.
#
#   pg-cluster.sh available               exit 0 when the server's programs are installed
#   pg-cluster.sh create [SETTING...]     makes a cluster, prints its folder; each SETTING is a
#                                         line for postgresql.conf ("max_connections = 200")
#   pg-cluster.sh standby PRIMARY NAME [SETTING...]
#                                         a standby of the running cluster PRIMARY (pg_basebackup
#                                         -R), streaming under the name NAME; prints its folder
#   pg-cluster.sh start|stop|promote DIR  stop is immediate, as when the machine fails
#   pg-cluster.sh remove DIR              stops the cluster if it runs and deletes its folder
#   pg-cluster.sh port|user DIR           its TCP port; the role to connect as
#   pg-cluster.sh createdb DIR NAME       a database in it
#   pg-cluster.sh trust DIR ADDRESS       lets clients of ADDRESS in too (before start)
#   pg-cluster.sh tls DIR CERT KEY [CA]   serves TLS with that certificate and key, and checks the
#                                         client certificates a pg_hba.conf "cert" line asks for
#                                         against the CA's certificate (before start)
#   pg-cluster.sh hba DIR LINE...         lets in only the clients the pg_hba.conf lines let in, and
#                                         anyone through the folder's own socket (before start)
set -euo pipefail
bin=${SKLAD_PG_BIN:-/usr/lib/postgresql/15/bin}

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(runuser -u postgres --)
fi

usage() {
  sed -n '2,21p' "${BASH_SOURCE[0]}" >&2
  exit 2
}

new_folder() {
  local dir
  dir=$(mktemp -d /tmp/sklad-pg-XXXXXX)
  [ ${#as_server[@]} -eq 0 ] || chown postgres: "$dir"
  chmod 700 "$dir"
  echo "$dir"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The folder's own place for the server: its port and socket, then the caller's settings.
configure() {
  local dir=$1
  shift
  {
    echo "listen_addresses = '127.0.0.1'"
    echo "port = $(free_port)"
    echo "unix_socket_directories = '$dir'"
    echo "fsync = off"
    printf '%s\n' "$@"
  } >>"$dir/data/postgresql.conf"
}

setting() { # the last value of a setting in the folder's postgresql.conf
  sed -n "s/^$2 = '\{0,1\}\([^']*\)'\{0,1\}\$/\1/p" "$1/data/postgresql.conf" | tail -n 1
}

start() { "${as_server[@]}" "$bin/pg_ctl" -D "$1/data" -l "$1/server.log" -w start >/dev/null; }
stop() { "${as_server[@]}" "$bin/pg_ctl" -D "$1/data" -m immediate -w stop >/dev/null; }
user() { "${as_server[@]}" id -un; }

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
  available) [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] && [ -x "$bin/pg_basebackup" ] ;;
  create)
    dir=$(new_folder)
    "${as_server[@]}" "$bin/initdb" -D "$dir/data" -U "$(user)" -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
      >"$dir/initdb.log"
    configure "$dir" "$@"
    echo "$dir"
    ;;
  standby)
    [ $# -ge 2 ] || usage
    primary=$1 name=$2
    shift 2
    dir=$(new_folder)
    "${as_server[@]}" "$bin/pg_basebackup" -h "$primary" -p "$(setting "$primary" port)" -U "$(user)" \
      -D "$dir/data" -R -X stream -c fast --no-sync
    # The copy holds the primary's settings: its own place follows them; cluster_name is the
    # name the standby streams under, the one synchronous_standby_names lists.
    configure "$dir" "cluster_name = '$name'" "synchronous_standby_names = ''" "$@"
    echo "$dir"
    ;;
  start) start "$1" ;;
  stop) stop "$1" ;;
  promote) "${as_server[@]}" "$bin/pg_ctl" -D "$1/data" -w promote >/dev/null ;;
  remove)
    case "${1:-}" in /tmp/sklad-pg-*) ;; *) exit 0 ;; esac # only a folder this script made
    [ -d "$1" ] || exit 0
    stop "$1" 2>/dev/null || true
    rm -rf "$1"
    ;;
  port) setting "$1" port ;;
  user) user ;;
  createdb) "$bin/createdb" -h "$1" -p "$(setting "$1" port)" -U "$(user)" "$2" ;;
  trust) echo "host all all $2/32 trust" >>"$1/data/pg_hba.conf" ;;
  tls)
    [ $# -eq 3 ] || [ $# -eq 4 ] || usage
    # The server refuses a key that others may read.
    install -m 600 "$2" "$1/data/server.crt"
    install -m 600 "$3" "$1/data/server.key"
    [ ${#as_server[@]} -eq 0 ] || chown postgres: "$1/data/server.crt" "$1/data/server.key"
    printf '%s\n' "ssl = on" "ssl_cert_file = 'server.crt'" "ssl_key_file = 'server.key'" >>"$1/data/postgresql.conf"
    if [ $# -eq 4 ]; then
      install -m 600 "$4" "$1/data/root.crt"
      [ ${#as_server[@]} -eq 0 ] || chown postgres: "$1/data/root.crt"
      echo "ssl_ca_file = 'root.crt'" >>"$1/data/postgresql.conf"
    fi
    ;;
  hba)
    dir=$1
    shift
    printf '%s\n' "local all all trust" "$@" >"$dir/data/pg_hba.conf"
    ;;
  *) usage ;;
esac
