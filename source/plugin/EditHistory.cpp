/*
 * Turns parameter gestures into undoable steps. When a gesture starts, it records the touched
 * parameter's first value and, on a step's first gesture, a context snapshot. Once every gesture
 * has ended, an async update compares values and context and pushes the differences as a step.
 * Undo and redo move the latest step between two deques and replay it with isSettingValues set, so
 * the replay's own gestures are not recorded.
 */
#include "EditHistory.h"

namespace hx
{
EditHistory::EditHistory (juce::AudioProcessor& processorToFollow) : processor (processorToFollow)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    // Drops a queued recording so it cannot run after the listeners are gone.
    cancelPendingUpdate();
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

bool EditHistory::canUndo() const noexcept
{
    // An open, uncommitted step also counts, since undo commits it first.
    return ! undoSteps.empty() || ! valuesBefore.empty();
}

bool EditHistory::canRedo() const noexcept
{
    return ! redoSteps.empty();
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (isSettingValues || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (gestureIsStarting)
    {
        ++openGestures;
        if (valuesBefore.empty() && readContext != nullptr)
            openContext = readContext();
        // The value before the first change of this step; a parameter touched again keeps it.
        valuesBefore.try_emplace (parameterIndex, processor.getParameters()[parameterIndex]->getValue());
        return;
    }

    // Clamped so that an end without a recorded start leaves the count at zero.
    openGestures = std::max (0, openGestures - 1);
    // Recorded once the message loop turns: gestures that follow at once join this step.
    if (openGestures == 0)
        triggerAsyncUpdate();
}

void EditHistory::handleAsyncUpdate()
{
    // An empty map means commitPendingStep has already recorded the step.
    if (openGestures > 0 || valuesBefore.empty())
        return;

    Step step;
    const auto& parameters = processor.getParameters();
    for (const auto& [index, before] : valuesBefore)
        if (const auto after = parameters[index]->getValue(); after != before)
            step.valuesBeforeAndAfter[index] = { before, after };
    valuesBefore.clear();

    if (readContext != nullptr && openContext.isValid())
        if (auto after = readContext(); ! after.isEquivalentTo (openContext))
        {
            step.contextBefore = openContext;
            step.contextAfter = std::move (after);
        }
    openContext = {};

    // When nothing changed, no step is pushed and the redo list is kept.
    if (! step.valuesBeforeAndAfter.empty() || step.contextBefore.isValid())
        push (std::move (step));
}

void EditHistory::perform (std::function<void()> redo, std::function<void()> undo)
{
    commitPendingStep();
    Step step;
    step.redoAction = std::move (redo);
    step.undoAction = std::move (undo);
    // Runs the redo action now with isSettingValues set, so its gestures join no step.
    replay (step, true);
    push (std::move (step));
}

void EditHistory::push (Step step)
{
    undoSteps.push_back (std::move (step));
    // Beyond 200 steps, the oldest step is dropped.
    if (undoSteps.size() > maximumSteps)
        undoSteps.pop_front();
    redoSteps.clear();
    changed();
}

void EditHistory::undo()
{
    moveLatest (undoSteps, redoSteps, false);
}

void EditHistory::redo()
{
    moveLatest (redoSteps, undoSteps, true);
}

void EditHistory::moveLatest (std::deque<Step>& from, std::deque<Step>& to, bool forward)
{
    // Commits first, so undo reverts a just-finished gesture rather than the step before it.
    commitPendingStep();
    if (from.empty())
        return;
    replay (from.back(), forward);
    to.push_back (std::move (from.back()));
    from.pop_back();
    changed();
}

void EditHistory::replay (const Step& step, bool forward)
{
    const juce::ScopedValueSetter<bool> setting (isSettingValues, true);
    if (const auto& action = forward ? step.redoAction : step.undoAction; action != nullptr)
    {
        action();
        return;
    }
    const auto setValues = [&]
    {
        const auto& parameters = processor.getParameters();
        for (const auto& [index, values] : step.valuesBeforeAndAfter)
        {
            auto* parameter = parameters[index];
            // Wrapped in a gesture so the host takes it as a user change; this history ignores it
            // because isSettingValues is set.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (forward ? values.second : values.first);
            parameter->endChangeGesture();
        }
    };
    if (runAsOneChange != nullptr)
        runAsOneChange (setValues);
    else
        setValues();
    // After the values: a preset's modified mark compares them with the restored reference.
    if (const auto& context = forward ? step.contextAfter : step.contextBefore; context.isValid() && restoreContext)
        restoreContext (context);
}

void EditHistory::changed()
{
    if (onChange != nullptr)
        onChange();
}
} // namespace hx
