#!/usr/bin/env bash
# Builds the Windows program, build-win32/parvolo.exe (32-bit, one file that imports only system
# DLLs), with Debian's mingw-w64, installing what it needs; then its installer and its zip:
#   bash scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-windows.sh

cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build-win32 -j"$(nproc)" --target parvolo
(cd build-win32 && cpack -G "NSIS;ZIP" >/dev/null)

echo "Built build-win32/parvolo.exe: $(file -b build-win32/parvolo.exe)"
for package in build-win32/Parvolo-*-win32.exe build-win32/Parvolo-*-win32.zip; do
  [ -e "$package" ] && echo "Packaged $package"
done
