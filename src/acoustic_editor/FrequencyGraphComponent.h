#pragma once

#include "FilterCurveCache.h"
#include "calibration/ResponseCurves.h"
#include "network/Filter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class Device;

// The response graph: up to three named curves ("Measurement", "Filter Sum",
// "Corrected") on a logarithmic axis from 10 Hz to 24 kHz and a level axis
// from -20 to +20 dB, with a read-out of the point under the mouse. With a
// device it computes "Filter Sum" and "Corrected" from the unit's filters when
// its owner asks (calculateSumCurve), and warns inside the plot while the sum
// boosts by more than 6 dB somewhere. Curves are turned into paths once per
// change or resize; painting only strokes them.
class FrequencyGraphComponent : public juce::Component, public juce::ChangeListener
{
public:
    struct Point
    {
        float frequency, level;
    };

    struct Curve
    {
        juce::String name;
        juce::Colour colour;
        std::vector<Point> points;
    };

    explicit FrequencyGraphComponent (Device* device);
    ~FrequencyGraphComponent() override;

    // Replaces the three curves by the given points and shows them
    // (measurement, filter sum, corrected), then recomputes the sum.
    void addDataPoints (const std::vector<myAData>& points);
    // With a device: "Filter Sum" and "Corrected" from the filters of
    // filterSource at the measurement's frequencies. Does not repaint.
    void calculateSumCurve();
    // Where calculateSumCurve takes the filters; by default the device model's.
    std::function<std::vector<Filter>()> filterSource;

    // The drawing list; an owner that fills curves itself calls curvesChanged.
    void setDrawn (std::vector<Curve*> curvesToDraw);
    void curvesChanged();

    bool positiveGainWarningShown() const { return positiveGain; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    Curve sumCurve, correctedCurve, measurementCurve;
    juce::Label mouseFreqLabel, mouseGainLabel;

    // Plot geometry, shared with the tests: the plot area and the two mappings.
    juce::Rectangle<int> plotArea() const;
    float xOf (float frequency) const;
    float yOf (float level) const;

    static constexpr float fMin = 10.0f, fMax = 24000.0f, dbMin = -20.0f, dbMax = 20.0f;

private:
    void rebuildPaths();
    void paintGrid (juce::Graphics&);
    // Draws everything but the read-out labels; paint shows it from a cached
    // image that is redrawn only after a change, a resize or a new look. What
    // no curve changes (the plot, its grid and axis labels) is drawn into a
    // picture of its own once per size and look, and a change starts from it.
    void renderBackground (juce::Graphics&);
    void render (juce::Graphics&);

    Device* device;
    FilterCurveCache filterCurves;
    std::vector<Curve*> curves;
    std::vector<juce::Path> paths;
    bool pathsValid = false;
    juce::Image cache, background;
    bool cacheValid = false, backgroundValid = false;
    bool positiveGain = false;
    juce::Rectangle<int> legend;
};
