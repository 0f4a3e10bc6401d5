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
  echo "setup: installing ${missing[*]}"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
