#!/usr/bin/env bash
# Builds Halvex Saturation, installs the VST3 and LV2 bundles for this user (~/.vst3, ~/.lv2),
# and renders the built-in demo through the installed VST3 bundle with halvex-render.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/setup-debian.sh"

hx_install_missing_packages
hx_build --target HalvexSaturation_VST3 HalvexSaturation_LV2 HalvexSaturation_Standalone halvex-render

artefacts="$root/build/source/HalvexSaturation_artefacts/Release"
install_bundle() {
    local bundle="$1" destination="$2"
    mkdir -p "$destination"
    rm -rf "$destination/$(basename "$bundle")"
    cp -r "$bundle" "$destination/"
    echo "Installed $destination/$(basename "$bundle")"
}
install_bundle "$artefacts/VST3/Halvex Saturation.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/Halvex Saturation.lv2" "$HOME/.lv2"
echo "Standalone app: $artefacts/Standalone/Halvex Saturation"

render="$root/build/tools/halvex-render/halvex-render"
demo="$root/build/halvex-demo.wav"
echo
"$render" --plugin "$HOME/.vst3/Halvex Saturation.vst3" info
echo
"$render" --plugin "$HOME/.vst3/Halvex Saturation.vst3" render "$demo"
