#pragma once

#include "../panels/BenchView.h"
#include "HostKeys.h"

namespace hx::bench
{
/** Listens at the top-level component of the window the bench shows in, where every key press ends
    that no control, text field or overlay used: Tab from nowhere enters the bench (the first control,
    or the last going backwards), Escape takes a control's focus away, and every other key goes to the
    host when the bench runs inside one. Message thread only. */
class UnusedKeys : public juce::KeyListener
{
public:
    /** `host`: where keys go when the window is a host's plug-in view; none in the standalone app. */
    UnusedKeys (BenchView& bench, HostKeys* host);

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

private:
    BenchView& bench;
    HostKeys* const host;
};
} // namespace hx::bench
