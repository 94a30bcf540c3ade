#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace hx::bench
{
/** What a bench control answers to when the keyboard focus reaches it by any route but the user's Tab:
    JUCE hands the focus to the first control in the order after a click on a panel that takes no
    keys, and back to the control that last held it when the plug-in's window regains the focus. */
class KeyboardHome
{
public:
    virtual ~KeyboardHome() = default;

    /** Whether the bench itself is moving the focus on the user's Tab (from nowhere into the bench). */
    virtual bool isTabbingIn() const = 0;
    /** Puts the keys back where the user left them: the open overlay's field, or nowhere. */
    virtual void takeBackKeyboard() = 0;
};

/** A bench control reachable with Tab, and only with Tab: a click leaves the keyboard focus where it
    was, and focus that arrives any other way is handed to the bench's KeyboardHome at once. So keys
    a host uses itself (Space for its transport) reach no control the user did not Tab to, and a
    focus ring shows only where the keyboard put the focus. */
template<typename ControlType> class TabFocus : public ControlType
{
public:
    template<typename... Arguments>
    explicit TabFocus (Arguments&&... arguments) : ControlType (std::forward<Arguments> (arguments)...)
    {
        this->setWantsKeyboardFocus (true);
        this->setMouseClickGrabsKeyboardFocus (false);
    }

protected:
    void focusGained (juce::Component::FocusChangeType cause) override
    {
        auto* home = this->template findParentComponentOfClass<KeyboardHome>();
        if (cause == juce::Component::focusChangedByTabKey || home == nullptr || home->isTabbingIn())
        {
            ControlType::focusGained (cause);
            this->repaint(); // the ring; nothing else redraws a control that did not change
            return;
        }
        home->takeBackKeyboard();
    }

    void focusLost (juce::Component::FocusChangeType cause) override
    {
        ControlType::focusLost (cause);
        this->repaint();
    }
};
} // namespace hx::bench
