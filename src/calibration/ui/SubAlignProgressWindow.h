#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SubAlignComponent;

// The phase search in the wizard's measuring window ("Measuring", a bar, the
// status line and Cancel). The worker runs SubAlignPhaseSearch (its end
// steps put the inputs, the generators, the solos and the silence back
// however it ends); Cancel asks it to stop and the window waits for it,
// never killing it. When it ends an alert reports the outcome, and a
// completed search turns the page's Skip into Confirm (when the page is
// still shown).
namespace SubAlignProgressWindow
{
void launch (SubAlignComponent& page);

// The window's content while a pair is searched (nothing runs): for pictures.
std::unique_ptr<juce::Component> picture();
} // namespace SubAlignProgressWindow
