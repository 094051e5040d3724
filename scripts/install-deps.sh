#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and fuzz.
# Idempotent: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  qt6-svg-dev poppler-utils
  libgif-dev libmuparser-dev
  clang-14 libfuzzer-14-dev libclang-rt-14-dev clang-format clang-tidy
  fonts-dejavu-core fonts-liberation
  xvfb xauth x11-utils xdotool xclip
  libreoffice-dev libreoffice-calc-nogui
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${packages[@]}"
