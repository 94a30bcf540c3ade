#include "UnusedKeys.h"

namespace hx::bench
{
UnusedKeys::UnusedKeys (BenchView& benchView, EditHistory& editHistory, HostKeys* hostKeys) :
    bench (benchView), history (editHistory), host (hostKeys)
{
}

UnusedKeys::HistoryKey UnusedKeys::historyKeyOf (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return HistoryKey::none;
    // Letters arrive upper or lower case with Shift, as the platform reports them.
    const auto letter = juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    if (letter == 'Z')
        return mods.isShiftDown() ? HistoryKey::redo : HistoryKey::undo;
    if (letter == 'Y' && ! mods.isShiftDown())
        return HistoryKey::redo;
    return HistoryKey::none;
}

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
    if (const auto historyKey = historyKeyOf (key); historyKey != HistoryKey::none)
    {
        if (historyKey == HistoryKey::undo)
            history.undo();
        else
            history.redo();
        bench.getPresetBar().refresh(); // the buttons at once, not at the next tick
        return true;
    }
    return host != nullptr && host->send (bench, key);
}
} // namespace hx::bench
