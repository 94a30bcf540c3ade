#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hx::test
{
/** A user's mouse, for components that are laid out but not on a desktop: each action finds the
    deepest visible component under a point (given in the root component's own pixels, design pixels
    for the bench) and sends it the events a real press, drag or wheel turn would. */
class Mouse
{
public:
    void click (juce::Component& root, juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        auto& target = targetAt (root, at);
        const auto local = target.getLocalPoint (&root, at);
        target.mouseDown (event (target, local, local, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1));
        target.mouseUp (event (target, local, local, mods, 1));
    }

    /** Presses at a point and holds the button; release() lets it go there. */
    void press (juce::Component& root, juce::Point<float> at)
    {
        held = &targetAt (root, at);
        heldAt = held->getLocalPoint (&root, at);
        held->mouseDown (
            event (*held, heldAt, heldAt, juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier), 1));
    }

    void release()
    {
        if (held != nullptr)
            held->mouseUp (event (*held, heldAt, heldAt, {}, 1));
        held = nullptr;
    }

    void doubleClick (juce::Component& root, juce::Point<float> at)
    {
        auto& target = targetAt (root, at);
        const auto local = target.getLocalPoint (&root, at);
        click (root, at);
        const auto down = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
        target.mouseDown (event (target, local, local, down, 2));
        target.mouseUp (event (target, local, local, {}, 2));
        target.mouseDoubleClick (event (target, local, local, {}, 2));
    }

    /** Presses at from, moves to to in steps, releases there; all events go to the pressed component. */
    void drag (juce::Component& root, juce::Point<float> from, juce::Point<float> to, int steps = 8)
    {
        auto& target = targetAt (root, from);
        const auto start = target.getLocalPoint (&root, from);
        const auto end = target.getLocalPoint (&root, to);
        const auto down = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
        target.mouseDown (event (target, start, start, down, 1));
        for (int i = 1; i <= steps; ++i)
        {
            const auto p = start + (end - start) * (static_cast<float> (i) / static_cast<float> (steps));
            target.mouseDrag (event (target, p, start, down, 1, true));
        }
        target.mouseUp (event (target, end, start, {}, 1, true));
    }

    /** Moves the pointer over a point with no button held. */
    void move (juce::Component& root, juce::Point<float> at)
    {
        auto& target = targetAt (root, at);
        const auto local = target.getLocalPoint (&root, at);
        target.mouseMove (event (target, local, local, {}, 0));
    }

    void wheel (juce::Component& root, juce::Point<float> at, float deltaY)
    {
        auto& target = targetAt (root, at);
        const auto local = target.getLocalPoint (&root, at);
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        target.mouseWheelMove (event (target, local, local, {}, 0), details);
    }

    static juce::Component& targetAt (juce::Component& root, juce::Point<float> at)
    {
        auto* target = root.getComponentAt (at.toInt());
        return target != nullptr ? *target : root;
    }

private:
    juce::Component* held = nullptr;
    juce::Point<float> heldAt;

    juce::MouseEvent event (juce::Component& target,
                            juce::Point<float> position,
                            juce::Point<float> downPosition,
                            juce::ModifierKeys mods,
                            int clicks,
                            bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 position,
                 mods,
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &target,
                 &target,
                 now,
                 downPosition,
                 now,
                 clicks,
                 dragged };
    }
};
} // namespace hx::test
