#include "UnusedKeys.h"

namespace hx::bench
{
UnusedKeys::UnusedKeys (BenchView& benchView, HostKeys* hostKeys) : bench (benchView), host (hostKeys) {}

bool UnusedKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        // From a focused control JUCE moves the focus on to the next one itself.
        if (bench.holdsKeyboardFocus())
            return false;
        return bench.tabIn (! key.getModifiers().isShiftDown());
    }
    if (key == juce::KeyPress::escapeKey && bench.holdsKeyboardFocus())
    {
        bench.takeBackKeyboard();
        return true;
    }
    return host != nullptr && host->send (bench, key);
}
} // namespace hx::bench
