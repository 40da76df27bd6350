#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The alert windows on the screen, as the modal stack holds them: the
// program's real boxes, for tests that look at which of them stay.
namespace OpenAlertWindows
{
// The first visible alert of this title, or none.
inline juce::Component::SafePointer<juce::AlertWindow> titled (const juce::String& title)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            if (alert->getName() == title && alert->isVisible())
                return alert;
    return {};
}

// Still on the screen and waiting for the user, in front or behind another box.
inline bool open (const juce::Component::SafePointer<juce::AlertWindow>& alert)
{
    return alert != nullptr && alert->isCurrentlyModal (false) && alert->isVisible();
}

// Closes every alert as its first button would (a test's end).
inline void closeAll()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            alert->exitModalState (0);
}
} // namespace OpenAlertWindows
