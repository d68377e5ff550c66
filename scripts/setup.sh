#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Idempotent: a package
# that is already present is skipped, so running it again costs a dpkg query.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev nlohmann-json3-dev libsqlite3-dev libpng-dev libgif-dev libjpeg-dev
  libfontconfig-dev libfreetype-dev libharfbuzz-dev libfribidi-dev libicu-dev
  fonts-dejavu-core fonts-droid-fallback fonts-liberation2 fonts-noto-color-emoji fonts-lohit-deva
  python3 python3-pil python3-fitz python-matplotlib-data
  ghostscript qpdf unrtf sqlite3
  libxml2-utils texlive-latex-base texlive-latex-recommended texlive-luatex texlive-xetex poppler-utils chromium nodejs libreoffice-writer-nogui
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq || true
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
