#pragma once

#include "../panels/BenchView.h"
#include "HostKeys.h"
#include "plugin/EditHistory.h"

namespace hx::bench
{
/** Listens at the top-level component of the window the bench shows in, where every key press ends
    that no control, text field or overlay used: Tab from nowhere enters the bench (the first control,
    or the last going backwards), Escape takes a control's focus away, Ctrl+Z undoes and Ctrl+Shift+Z
    or Ctrl+Y redo (Cmd on a Mac) in the processor's edit history, and every other key goes to the
    host when the bench runs inside one. A text field that has the keys keeps its own undo. Message
    thread only. */
class UnusedKeys : public juce::KeyListener
{
public:
    /** `host`: where keys go when the window is a host's plug-in view; none in the standalone app. */
    UnusedKeys (BenchView& bench, EditHistory& history, HostKeys* host);

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    enum class HistoryKey
    {
        none,
        undo,
        redo
    };
    /** What a key asks of the edit history. */
    static HistoryKey historyKeyOf (const juce::KeyPress& key);

private:
    BenchView& bench;
    EditHistory& history;
    HostKeys* const host;
};
} // namespace hx::bench
