#pragma once

#include <juce_core/juce_core.h>

// What an optimisation window needs of the wizard page that started it: to be
// told when the results have been applied. The window keeps a weak reference,
// so a page that has gone meanwhile (a language change, another setup or
// group) is never touched.
class CalibrationResultPage
{
public:
    virtual ~CalibrationResultPage() = default;

    // Marks the page's calibration step as done (message thread).
    virtual void calibrationComplete() = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (CalibrationResultPage)
};
