#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Does nothing (and asks apt nothing) when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git mold
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins libxkbcommon-dev qt6-svg-dev
  libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0 mesa-utils
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev ffmpeg
  libjack-jackd2-dev jackd2 librtaudio-dev librtmidi-dev
  qtkeychain-qt6-dev libsecret-1-dev gnome-keyring dbus dbus-x11
  xvfb xauth fonts-dejavu-core libgtest-dev libgmock-dev googletest libbenchmark-dev gdb
  libsnappy-dev libheif-dev libheif-examples liblo-tools libx11-dev libxrandr-dev libltc-dev
  libpipewire-0.3-dev pipewire wireplumber
  desktop-file-utils shared-mime-info
)
if [[ "${TV_FUZZ:-OFF}" == "ON" ]]; then
  # libFuzzer and the sanitizer runtimes come with clang's compiler-rt;
  # llvm-14 has the symbolizer that turns findings' stacks into lines.
  packages+=(clang libclang-rt-14-dev llvm-14)
fi

# One dpkg-query for all; packages dpkg has never heard of print nothing,
# so compare against the full list rather than trusting the output.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null \
  | awk '$2 == "installed" { sub(/:.*/, "", $1); print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
