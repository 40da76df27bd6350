#include "app/MainComponent.h"
#include "Screens.h"

namespace
{
// The main window's content as a user first sees it: the page the shell
// chooses at start-up, with the menu bar and the logo band.
screens::Register mainWindow { { "main-window", 900, 650, [] (screens::Context&) {
                                    return std::unique_ptr<juce::Component> (new MainComponent());
                                } } };
} // namespace
