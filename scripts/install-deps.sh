#!/usr/bin/env bash
# Installs the Debian packages and locales that building, running and testing need.
# Safe to run again: apt-get and locale-gen do nothing when all is in place.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3 libpq-dev
  postgresql
  libgtest-dev libbenchmark-dev
  fonts-dejavu-core locales xvfb xauth e2fsprogs
  dpkg-dev lintian desktop-file-utils appstream
  nftables iproute2
  openssl
  fonts-dejavu-extra
  libutf8proc-dev
  clang-format
  dbus at-spi2-core python3-pyatspi
  orca xdotool
  clang libclang-rt-14-dev
  pgbouncer
)
locales_wanted=(ru_RU.UTF-8 en_US.UTF-8 de_DE.UTF-8)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  # The tests run pgbouncer instances of their own: the machine's service that
  # installing it may start is stopped and disabled (one installed before is left alone).
  if [[ " ${missing[*]} " == *" pgbouncer "* ]] && command -v systemctl >/dev/null &&
    [ -d /run/systemd/system ]; then
    as_root systemctl disable --now pgbouncer >/dev/null 2>&1 || true
  fi
fi

need_gen=0
for l in "${locales_wanted[@]}"; do
  norm=$(echo "$l" | sed 's/UTF-8/utf8/')
  locale -a 2>/dev/null | grep -qx "$norm" || need_gen=1
done
if [ $need_gen -eq 1 ]; then
  for l in "${locales_wanted[@]}"; do
    grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  done
  as_root locale-gen
fi
