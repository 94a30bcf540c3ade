#!/usr/bin/env bash
# Re-creates the editor's reference images (tests/editor/references) after a deliberate change to what
# the bench paints: builds the editor tests in build/ and runs the reference tests in writing mode.
# Look at every image it writes before committing them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake --build "$root/build" --parallel 2 --target hx_editor_tests
HX_UPDATE_REFERENCES=1 "$root/build/tests/hx_editor_tests" --gtest_filter='*Reference*'
git -C "$root" status --short tests/editor/references
