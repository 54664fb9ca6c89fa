#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Parvelo needs.
# Idempotent: asks apt only for what is missing, and stays quiet when all is present.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # the fuzz targets: clang 19 with libFuzzer and the sanitizer runtimes
  clang-19 libclang-rt-19-dev
  # libraries of the core
  libsqlite3-dev nlohmann-json3-dev libtomlplusplus-dev uuid-dev libsecret-1-dev
  libcurl4-openssl-dev ca-certificates libicu-dev
  # the GitHub CLI every GitHub read and write goes through
  gh
  # the program's heap (huge pages)
  libjemalloc-dev
  # the Secret Service the secret store talks to, and a session bus for its tests
  gnome-keyring dbus dbus-bin libsecret-tools
  # tests and benchmarks, and the CPU load scripts/test-under-load.sh runs them under
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev stress-ng
  # the window
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-tools-dev
  libqt6quicktest6 libgl-dev
  # raising another program's window on an X11 desktop
  libx11-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtquick-dialogs qml6-module-qt-labs-platform
  qml6-module-qtqml qml6-module-qtquick-shapes qml6-module-qt-labs-folderlistmodel
  fonts-dejavu-core fonts-noto-color-emoji
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
