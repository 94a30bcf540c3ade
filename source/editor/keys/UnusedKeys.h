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
    /** `inHost`: the window is a host's plug-in view (not the standalone app's own window). */
    UnusedKeys (BenchView& bench, bool inHost);

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

private:
    BenchView& bench;
    const bool inHost;
    HostKeys host;
};
} // namespace hx::bench
