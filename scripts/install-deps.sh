#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and any further
# packages named as arguments (./fuzz.sh names clang and its fuzzer runtime).
# Idempotent: does nothing when every package is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  zlib1g-dev libzip-dev libxlsxwriter-dev libfreexl-dev libxcb1-dev
  qt6-image-formats-plugins qt6-translations-l10n libreoffice-writer-nogui libreoffice-calc-nogui
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format
  fonts-liberation2 poppler-utils qpdf dbus-daemon
  chromium
  "$@"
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

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
