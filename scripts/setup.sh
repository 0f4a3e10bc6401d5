#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, only when something is missing.
# With --check it installs nothing: it names every package below that dpkg does not report as
# installed and fails if there is one (the test run checks this after setup, so that the list and
# what dpkg reports cannot drift apart).
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  libgl-dev libsqlite3-dev libicu-dev libpq-dev libssl-dev
  postgresql postgresql-contrib
  fonts-ipafont-gothic fonts-ipafont-mincho
  xvfb xauth poppler-utils
  # The sqlite3 shell: to open and check the database file by hand, and for the tests that do so.
  sqlite3
  qt6-translations-l10n
  cups cups-client printer-driver-cups-pdf
  # The printing test starts its scheduler in a mount namespace of its own (unshare, mount, runuser).
  mount util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [[ ${1:-} == --check ]]; then
  if ((${#missing[@]})); then
    echo "setup: dpkg does not report these packages installed: ${missing[*]}" >&2
    exit 1
  fi
  exit 0
fi

if ((${#missing[@]})); then
  # The variables go on the command line: sudo passes on none of the caller's. They keep every
  # package from asking a question (a time zone, a changed configuration file) and waiting for it.
  count="${#missing[@]} packages"
  if ((${#missing[@]} == 1)); then count="1 package"; fi
  as_root=(env)
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: $count missing and there is no sudo: have root run scripts/setup.sh once" \
        "(for example su -c ./scripts/setup.sh): ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "setup: installing $count with apt-get, and what they need (on a fresh Debian 12 about 300 packages" \
    "in all; this takes a few minutes): ${missing[*]}"
  if [[ ${as_root[0]} == sudo ]]; then echo "setup: sudo may ask for your password; nothing else is asked"; fi
  quiet=(DEBIAN_FRONTEND=noninteractive DEBCONF_NONINTERACTIVE_SEEN=true)
  "${as_root[@]}" "${quiet[@]}" apt-get update -qq
  # The exact number, now that the package lists are read: a simulation needs no root.
  if all=$(apt-get install -s --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst '); then
    echo "setup: apt-get installs $all packages: the $count above and what they need"
  fi
  "${as_root[@]}" "${quiet[@]}" apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
  echo "setup: the packages are installed"
fi
