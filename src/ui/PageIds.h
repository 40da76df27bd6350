#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How pages are recognised by the views that act differently on them (the
// room grid's tiles, the acoustic editor): by the page's component ID. Each
// page sets its own ID when it is built.
namespace PageIds
{
// The room-calibration page of the calibration wizard.
constexpr const char* calibration = "TuneFit";
// Set on the room-calibration page once an optimisation has completed: from
// then on the acoustic editor reads the results live from the work folder.
constexpr const char* calibrationComplete = "calibrationComplete";

inline bool isCalibrationPage (const juce::Component* page)
{
    return page != nullptr && page->getComponentID().equalsIgnoreCase (calibration);
}

inline bool isLiveCalibration (const juce::Component* page)
{
    return isCalibrationPage (page) && (bool) page->getProperties()[calibrationComplete];
}
} // namespace PageIds
