#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's one tooltip window. Unlike the framework's it can be
// switched off with the user setting "EnableTooltips", hides a tip after
// eight seconds, and does not show a tip again until the tip under the mouse
// changes. Held through a juce::SharedResourcePointer.
class RNXTooltip : public juce::TooltipWindow
{
public:
    explicit RNXTooltip (juce::Component* parent = nullptr, int delayMs = 700);

    static constexpr juce::uint32 autoHideMs = 8000;
    static constexpr juce::uint32 reshowWindowMs = 500;
    static constexpr float quickMovePixels = 12.0f;

    // One tick of the timer, with the inputs a tick reads; public so that its
    // rules can be driven without a mouse.
    struct Inputs
    {
        juce::uint32 now = 0;
        juce::Component* under = nullptr;
        juce::String tip;
        juce::Point<float> mouse;
        int clicks = 0, wheels = 0;
    };
    enum class Action { none, show, hide };
    Action tick (const Inputs& in, bool windowVisible);

    bool tooltipsEnabled = true;

private:
    void timerCallback() override;
    void hideTip();
    // Paints the windows under a screen area the tip has just left.
    void repaintUnder (juce::Rectangle<int> screenArea);
    static bool readEnabledSetting();

    juce::Point<float> lastMousePos;
    juce::Component* lastComponentUnderMouse = nullptr;
    juce::String lastShownTip, lastTipUnderMouse;
    int delayBeforeShowing = 700;
    int mouseClicks = 0, mouseWheelMoves = 0;
    juce::uint32 lastChangeTime = 0, lastHideTime = 0, lastShowTime = 0;
};
