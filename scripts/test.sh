#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/setup-debian.sh"

hx_install_missing_packages
hx_build
cd "$root/build"
ctest --output-on-failure --parallel 2
