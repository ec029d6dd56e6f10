#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those
# that are missing. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
    g++ make cmake pkg-config
    libgtest-dev
    libbenchmark-dev time
    qt6-base-dev qt6-base-dev-tools libgl-dev
    fonts-dejavu-core fonts-liberation
    xvfb xauth xdotool x11-utils libxcb1-dev
    clang libclang-rt-14-dev llvm clang-tidy cppcheck
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
    wine wine64 fonts-wine nsis zip unzip
    sox help2man man-db python3
    # audio files: the Linux edition's decoder and resampler; wine's Media
    # Foundation decodes and resamples through GStreamer
    libsndfile1-dev libmpg123-dev libsoxr-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    # the audio tests' MP3s of another encoder than libsndfile's LAME,
    # whose tag states its delay in its own way
    ffmpeg
    # the audio tests' files of the encoders that users' files come from
    lame flac opus-tools
    stress-ng
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
