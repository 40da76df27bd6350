/*
 * Decides on each timer tick whether the tooltip appears, stays or goes. timerCallback() gathers
 * clock, mouse and component state, tick() compares it with what the previous tick stored and
 * returns an action, and timerCallback() carries that out on the window. tick() overwrites the
 * stored values on each call, so it must run once per tick. After a move or a hide, the windows
 * beneath are repainted at once.
 */
#include "RNXTooltip.h"

#include "AppGlobals.h"
#include "RNXSettings.h"

RNXTooltip::RNXTooltip (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, delayMs), delayBeforeShowing (delayMs)
{
    // The base starts its timer (when the mouse can hover); our timerCallback
    // replaces its rules.
}

bool RNXTooltip::readEnabledSetting()
{
    if (applicationProperties == nullptr)
        return true;
    auto* s = applicationProperties->getUserSettings();
    return s == nullptr || s->getBoolValue ("EnableTooltips", true);
}

RNXTooltip::Action RNXTooltip::tick (const Inputs& in, bool visible)
{
    Action action = Action::none;
    // Compared before the stored values are replaced; the same text on another component also
    // counts as a change.
    const bool tipChanged = in.tip != lastTipUnderMouse || in.under != lastComponentUnderMouse;
    lastTipUnderMouse = in.tip;
    lastComponentUnderMouse = in.under;

    const bool clicked = in.clicks > mouseClicks || in.wheels > mouseWheelMoves;
    mouseClicks = in.clicks;
    mouseWheelMoves = in.wheels;

    // Measured per tick: a move of (12, 5) is 13 pixels and restarts the delay, one of exactly 12
    // does not.
    const bool movedQuickly = in.mouse.getDistanceFrom (lastMousePos) > quickMovePixels;
    lastMousePos = in.mouse;

    if (tipChanged || clicked || movedQuickly)
    {
        // Restarts the delay, but only a changed tip clears lastShownTip, so after a click the
        // same tip stays away.
        lastChangeTime = in.now;
        if (tipChanged)
            lastShownTip = {};
    }

    auto show = [&] {
        lastShownTip = in.tip;
        lastShowTime = in.now;
        action = Action::show;
        visible = true;
    };

    // Tips follow each other without the delay while one is up or was hidden under 500 ms ago:
    // hidden at 10000, a new one at 10400 shows at once.
    if (visible || in.now < lastHideTime + reshowWindowMs)
    {
        if (in.under == nullptr || clicked || in.tip.isEmpty())
        {
            // Only a visible tip sets the hide time; otherwise idle ticks would keep extending the
            // re-show window.
            if (visible)
            {
                lastHideTime = in.now;
                action = Action::hide;
                visible = false;
            }
        }
        else if (tipChanged && tooltipsEnabled)
            show();
    }
    else if (in.tip.isNotEmpty() && in.tip != lastShownTip
             && in.now > lastChangeTime + (juce::uint32) delayBeforeShowing && tooltipsEnabled)
        show();

    // A tip shown long enough goes, without counting as a hide for the quick re-show.
    if (visible && in.now - lastShowTime > autoHideMs)
        action = Action::hide;

    // Read after the decisions above, so a new value counts from the next tick.
    if (tipChanged)
        tooltipsEnabled = readEnabledSetting();
    return action;
}

void RNXTooltip::timerCallback()
{
    auto& desktop = juce::Desktop::getInstance();
    auto source = desktop.getMainMouseSource();

    Inputs in;
    in.now = juce::Time::getApproximateMillisecondCounter();
    in.under = source.isTouch() ? nullptr : source.getComponentUnderMouse();
    in.mouse = source.getScreenPosition();
    in.clicks = desktop.getMouseButtonClickCounter();
    in.wheels = desktop.getMouseWheelMoveCounter();

    // Over another window, the previous values are passed on so that tick() sees no change.
    if (in.under != nullptr && getParentComponent() != nullptr && in.under->getPeer() != getPeer())
        in.tip = lastTipUnderMouse, in.under = lastComponentUnderMouse;
    else if (in.under != nullptr)
        in.tip = getTipFor (*in.under);

    switch (tick (in, isVisible()))
    {
        case Action::show:
        {
            // A tip that moves leaves its old place: that is painted again at
            // once, so no picture of the old tip stays beside the new one.
            const auto before = isVisible() ? getScreenBounds() : juce::Rectangle<int>();
            displayTip (in.mouse.roundToInt(), in.tip);
            if (before != getScreenBounds())
                repaintUnder (before);
            break;
        }
        case Action::hide: hideTip(); break;
        case Action::none: break;
    }
}

void RNXTooltip::hideTip()
{
    // Taken first, since the area can no longer be told once the base has hidden the window.
    const auto area = isVisible() ? getScreenBounds() : juce::Rectangle<int>();
    juce::TooltipWindow::hideTip();
    repaintUnder (area);
}

void RNXTooltip::repaintUnder (juce::Rectangle<int> screenArea)
{
    if (screenArea.isEmpty())
        return;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        if (peer == nullptr || &peer->getComponent() == this)
            continue;
        auto& window = peer->getComponent();
        const auto local = window.getLocalArea (nullptr, screenArea).getIntersection (window.getLocalBounds());
        if (local.isEmpty())
            continue;
        window.repaint (local);
        peer->performAnyPendingRepaintsNow();
    }
}
