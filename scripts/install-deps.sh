#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Reelwick Studio needs.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-shadertools-dev libgl1-mesa-dri libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qml6-module-qtquick-shapes qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtmultimedia qml6-module-qtqml libqt6svg6 qt6-translations-l10n
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  qcoro-qt6-dev libzip-dev zipcmp zipmerge ziptool zip unzip libpugixml-dev nlohmann-json3-dev libssl-dev openssl
  qtkeychain-qt6-dev libboost-dev
  ffmpeg libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  libgtest-dev libgmock-dev
  xvfb xauth time xdotool dbus-x11 at-spi2-core python3-pyatspi openbox x11-utils
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  libges-1.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  melt frei0r-plugins
  help2man librsvg2-bin dpkg-dev file
  lintian desktop-file-utils appstream shared-mime-info bash-completion man-db systemd
  libglib2.0-dev qt6-xdgdesktopportal-platformtheme xdg-desktop-portal xdg-desktop-portal-gtk dbus-bin
)

# Node.js and npm run the official MCP client in the relay's tests; a Node.js of another origin
# that already brings npm is kept.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
