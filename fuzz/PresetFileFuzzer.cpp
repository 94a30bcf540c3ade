#include "presets/PresetFile.h"

#include <cmath>
#include <cstdlib>

// A user preset file may be anything: edited by hand, cut off, from another product. Reading it
// must never crash, and what it yields must be usable as settings.

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    if (const auto contents = hx::presets::parsePresetText (text))
        for (const auto& setting : contents->settings)
            if (setting.id.isEmpty() || ! std::isfinite (setting.value))
                std::abort();
    return 0;
}
