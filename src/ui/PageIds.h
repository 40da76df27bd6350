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

// The subwoofer phase-alignment page of the calibration wizard.
constexpr const char* subAlign = "SubAlign";
// The woofer-system page of the calibration wizard: ID and name as on screen
// (its class and its stored files say "WeCal").
constexpr const char* wooferSystem = "LowReach";
// The reference-level page.
constexpr const char* referenceLevel = "RefCal";
// Set on the woofer-system page while its measurement has been launched: the
// room grid's clicks then open the acoustic editor instead of pairing units.
constexpr const char* measurementStarted = "measurementStarted";

inline bool isCalibrationPage (const juce::Component* page)
{
    return page != nullptr && page->getComponentID().equalsIgnoreCase (calibration);
}

inline bool isWooferSystemMeasured (const juce::Component* page)
{
    return page != nullptr && (int) page->getProperties().getWithDefault (measurementStarted, 0) != 0;
}

inline bool isLiveCalibration (const juce::Component* page)
{
    return isCalibrationPage (page) && (bool) page->getProperties()[calibrationComplete];
}
} // namespace PageIds
