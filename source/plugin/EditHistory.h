#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <functional>
#include <map>

namespace hx
{
/** Undo and redo of the user's edits: every gesture on the plug-in's parameters (a knob drag, a
    switch, a reorder, an EQ node drag, a preset load, an A/B switch) is one step, with the values
    each touched parameter had before and after it. Gestures that overlap, or follow one another
    within one turn of the message loop (a reorder moves several stations, a preset load sets every
    parameter it changes), make one step. Host automation comes without gestures and is never
    recorded. Undo and redo set the values back as gestures of their own, so the host follows.

    The history belongs to the processor instance (it outlives the editor) and is not saved with the
    state. Message thread only: gestures from any other thread are ignored. */
class EditHistory : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    static constexpr size_t maximumSteps = 200;

    explicit EditHistory (juce::AudioProcessor& processorToFollow);
    ~EditHistory() override;

    bool canUndo() const noexcept;
    bool canRedo() const noexcept;
    void undo();
    void redo();

    /** Called after the history changed (a step recorded, undone or redone): the editor's buttons. */
    std::function<void()> onChange;

    /** Runs an edit that is more than parameter values (an A/B switch changes which slot is live) as
        one step: `redo` now and on redo, `undo` on undo. Their own gestures are not recorded. */
    void perform (std::function<void()> redo, std::function<void()> undo);

    /** Records a step whose gestures have all ended without waiting for the message loop. */
    void commitPendingStep() { handleUpdateNowIfNeeded(); }

    /** What the user sees beside the parameter values that a step puts back with them (the current
        preset's name and what its modified mark compares with): read when a step's first gesture
        starts and again when the step is recorded, and kept only where the two differ, so a knob
        drag stores none. Both empty: steps hold values only. */
    std::function<juce::ValueTree()> readContext;
    std::function<void (const juce::ValueTree&)> restoreContext;
    /** Runs the setting of a step's values as one change of the whole setting, which the audio
        thread takes all at once and fades in as it does a preset; empty: the values are set one by
        one as they come. */
    std::function<void (const std::function<void()>&)> runAsOneChange;

private:
    struct Step
    {
        std::map<int, std::pair<float, float>> valuesBeforeAndAfter; // by parameter index
        std::function<void()> redoAction, undoAction;               // or an edit of more than values
        juce::ValueTree contextBefore, contextAfter;                // invalid where the context stayed
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;
    /** Replays the latest step of `from` (forward: as made; else undone) and moves it to `to`. */
    void moveLatest (std::deque<Step>& from, std::deque<Step>& to, bool forward);
    void replay (const Step& step, bool forward);
    void push (Step step);
    void changed();

    juce::AudioProcessor& processor;
    std::deque<Step> undoSteps, redoSteps;
    std::map<int, float> valuesBefore; // of the parameters the open step touched
    juce::ValueTree openContext;       // as the open step found it
    int openGestures = 0;
    bool isSettingValues = false;
};
} // namespace hx
