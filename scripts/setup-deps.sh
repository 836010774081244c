#!/usr/bin/env bash
# Installs every Debian package Spoolar needs to build, run and test.
# Idempotent: prints nothing and touches nothing when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config clang
  qt6-base-dev libhpdf-dev libzint-dev zint
  libcups2-dev cups cups-bsd cups-client
  libcurl4-openssl-dev libfontconfig-dev libjpeg-dev libpng-dev
  ttf-bitstream-vera fonts-liberation fonts-noto-mono
  xvfb xauth trayer poppler-utils qpdf zbar-tools vsftpd openssl icc-profiles-free
  libgtest-dev libgmock-dev locales qt6-translations-l10n clang-format
)
PACKAGES+=(fonts-dejavu-core) # the sans fontconfig puts in place of faces not installed (Tahoma)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installo i pacchetti mancanti: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Italian locale, so that the tests of numbers written under a comma locale run.
if ! locale -a 2>/dev/null | grep -qix 'it_IT.utf8'; then
  echo "Genero la localizzazione it_IT.UTF-8"
  $SUDO sed -i 's/^# *\(it_IT.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^it_IT.UTF-8 UTF-8' /etc/locale.gen || echo 'it_IT.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi

# The package test reads the installed man page with man (man-db), which slim images leave out.
if ! dpkg-query -W -f='${Status}' man-db 2>/dev/null | grep -q 'install ok installed'; then
  echo "Installo i pacchetti mancanti: man-db"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends man-db >/dev/null
fi
