/*
 * Registers three pictures of optimisation progress windows. During static initialisation each
 * Register object stores a name, a size and a maker; the runner later calls the maker with a
 * Context, whose full flag chooses between a window in mid-run and one at its start. The window
 * class supplies the picture, and a holder component owns it, paints a backdrop and centres it.
 */
#include "Screens.h"
#include "optimisation/ui/OptimizationProgressWindow.h"
#include "optimisation/ui/TuneFit2ProgressWindow.h"
#include "optimisation/ui/WeCalOptimizationProgressWindow.h"

#include <cmath>

namespace
{
// A window's content drawn inside a plain holder (no optimiser is started).
class WindowShot : public juce::Component
{
public:
    // The content must not be null, as it is dereferenced here; the holder owns it, since a
    // component's child list does not.
    explicit WindowShot (std::unique_ptr<juce::Component> c) : content (std::move (c)) { addAndMakeVisible (*content); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
    }

    void resized() override { content->setCentrePosition (getLocalBounds().getCentre()); }

private:
    std::unique_ptr<juce::Component> content;
};

// A made-up room response: a bass bump, a dip and a gentle top roll-off.
std::vector<myAData> madeUpCurve()
{
    std::vector<myAData> points;
    for (const auto f : ResponseCurves::measurePoints())
    {
        // Octaves from 1 kHz: 16000 Hz gives 4, so the roll-off below subtracts (4 - 2) * 3 = 6;
        // up to 4000 Hz it subtracts nothing.
        const auto octave = std::log2 (f / 1000.0);
        myAData p;
        p.frequency = (float) f;
        // Both bells are Gaussians over octaves, +6 at 60 Hz and -4 at 180 Hz. One octave off
        // centre the bump is still about 2.2, while the factor 2 narrows the dip to about 0.07.
        p.measured = (float) (6.0 * std::exp (-std::pow (std::log2 (f / 60.0), 2.0)) - 4.0 * std::exp (-std::pow (std::log2 (f / 180.0) * 2.0, 2.0))
                              - (octave > 2.0 ? (octave - 2.0) * 3.0 : 0.0));
        points.push_back (p);
    }
    return points;
}

screens::Register tuneFitWindow { { "optimisation-tunefit", 520, 420, [] (screens::Context& c) {
                                       return std::unique_ptr<juce::Component> (new WindowShot (
                                           c.full ? OptimizationProgressWindow::picture (TRANS ("Optimizing") + " Left (1/5)", madeUpCurve())
                                                  : OptimizationProgressWindow::picture (TRANS ("Preparing..."), {})));
                                   } } };

screens::Register lowReachWindow { { "optimisation-lowreach", 520, 220, [] (screens::Context& c) {
                                        return std::unique_ptr<juce::Component> (new WindowShot (
                                            c.full ? WeCalOptimizationProgressWindow::picture (0.35, TRANS ("Step  ") + "2/6 : Fitting")
                                                   : WeCalOptimizationProgressWindow::picture (0.0, TRANS ("Preparing..."))));
                                    } } };
screens::Register tuneFit2Window { { "optimisation-tunefit2", 520, 220, [] (screens::Context& c) {
                                        return std::unique_ptr<juce::Component> (new WindowShot (
                                            c.full ? TuneFit2ProgressWindow::picture (0.46, "Fitting the room correction filters")
                                                   : TuneFit2ProgressWindow::picture (0.0, TRANS ("Your place in queue: ") + "3")));
                                    } } };
} // namespace
