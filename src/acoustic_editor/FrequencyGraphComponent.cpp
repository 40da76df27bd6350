/*
 * Draws level curves over a logarithmic frequency axis and shows the frequency and level under the
 * mouse. addDataPoints or setDrawn decides which curves appear, and calculateSumCurve derives the
 * filter sum and the corrected curve at the measurement's frequencies. Drawing goes through three
 * kept stages, the background image, the curve paths and the finished image, and paint rebuilds
 * only those that are out of date. So whoever changes a curve's points must call curvesChanged and
 * then repaint; paint alone would go on showing the kept image.
 */
#include "FrequencyGraphComponent.h"

#include "network/Device.h"
#include "network/DeviceModel.h"

#include <cmath>

namespace
{
constexpr int kMargin = 24;
const juce::Colour kFrame (0xff000000);
const juce::Colour kPlot (0xff949e94);
const juce::Colour kGrid (0xffd7d7d7);
const juce::Colour kLegendText (0xff3c3c3c);

// findColour is asked only for a colour the look-and-feel has registered; otherwise black is used.
juce::Colour backgroundColour (juce::Component& c)
{
    auto& lf = c.getLookAndFeel();
    return lf.isColourSpecified (juce::ResizableWindow::backgroundColourId)
               ? lf.findColour (juce::ResizableWindow::backgroundColourId)
               : juce::Colours::black;
}

void setUpReadOut (juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (14.0f));
    label.setJustificationType (juce::Justification::topLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, kLegendText);
    // Lets the mouse through, so mouseMove keeps running while the pointer is over a read-out.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

FrequencyGraphComponent::FrequencyGraphComponent (Device* d) : device (d)
{
    sumCurve = { TRANS ("Filter Sum"), juce::Colour (0xff001e82), {} };
    correctedCurve = { TRANS ("Corrected"), juce::Colour (0xff145f1e), {} };
    measurementCurve = { TRANS ("Measurement"), juce::Colour (0xff820f00), {} };

    setUpReadOut (mouseFreqLabel, "mouseFreqLabel", TRANS ("0 Hz"));
    setUpReadOut (mouseGainLabel, "mouseGainLabel", TRANS ("0 dB"));
    addAndMakeVisible (mouseFreqLabel);
    addAndMakeVisible (mouseGainLabel);

    // Reads the model at each call, so calculateSumCurve works with the filters of that moment.
    // Without a device or model the list is empty, which sums to 0 dB everywhere.
    filterSource = [this]() -> std::vector<Filter> {
        if (device == nullptr || device->model == nullptr)
            return {};
        return device->model->getFilterVector();
    };
    setSize (400, device != nullptr ? 300 : 200);
}

FrequencyGraphComponent::~FrequencyGraphComponent() = default;

// A component of 400 x 300 has a plot of 352 x 252 at (24, 24); one narrower than 48 gets width 0,
// not a negative one.
juce::Rectangle<int> FrequencyGraphComponent::plotArea() const
{
    return { kMargin, kMargin, juce::jmax (0, getWidth() - 2 * kMargin), juce::jmax (0, getHeight() - 2 * kMargin) };
}

// Equal frequency ratios take equal widths: fMin falls on the plot's left edge and fMax on its
// right. f must be finite and above 0; the result is cut to a whole pixel.
float FrequencyGraphComponent::xOf (float f) const
{
    const auto w = (double) plotArea().getWidth();
    return (float) (int) (kMargin + w * std::log ((double) f / fMin) / std::log ((double) fMax / fMin));
}

// Pixels count downwards, so dbMax falls on the top edge and dbMin on the bottom one. Levels
// beyond them are not limited here; rebuildPaths does that before it calls.
float FrequencyGraphComponent::yOf (float level) const
{
    const auto h = (double) plotArea().getHeight();
    const auto scale = (float) (h / (dbMax - dbMin));
    return (float) (int) (kMargin + h - (level - dbMin) * scale);
}

// The pointers are not owned: each curve must live as long as it is in this list, since
// rebuildPaths and render read through them. No repaint is requested here.
void FrequencyGraphComponent::setDrawn (std::vector<Curve*> curvesToDraw)
{
    curves = std::move (curvesToDraw);
    curvesChanged();
}

void FrequencyGraphComponent::lookAndFeelChanged()
{
    // The background image contains look-and-feel colours, so it must go too; curvesChanged leaves
    // it valid.
    backgroundValid = false;
    curvesChanged();
}

void FrequencyGraphComponent::curvesChanged()
{
    pathsValid = false;
    cacheValid = false;
}

void FrequencyGraphComponent::addDataPoints (const std::vector<myAData>& points)
{
    for (auto* c : { &sumCurve, &measurementCurve, &correctedCurve })
        c->points.clear();
    for (const auto& p : points)
    {
        sumCurve.points.push_back ({ p.frequency, p.filterSum });
        measurementCurve.points.push_back ({ p.frequency, p.measured });
        correctedCurve.points.push_back ({ p.frequency, p.corrected });
    }
    // This order is also the drawing and legend order, so the corrected curve lies on top.
    curves = { &measurementCurve, &sumCurve, &correctedCurve };
    setSize (400, 200);
    // With a device, this replaces the filter sums and corrected levels just taken from points
    // with computed ones; without a device they stay as given.
    calculateSumCurve();
    curvesChanged();
    repaint();
}

void FrequencyGraphComponent::calculateSumCurve()
{
    if (device == nullptr)
        return;
    // Both curves take their frequencies from the measurement, so without one they end up empty
    // and the gain warning goes off.
    sumCurve.points.clear();
    correctedCurve.points.clear();

    const auto filters = filterSource ? filterSource() : std::vector<Filter>();
    const auto n = measurementCurve.points.size();
    std::vector<float> frequencies (n), sums (n);
    for (size_t i = 0; i < n; ++i)
        frequencies[i] = measurementCurve.points[i].frequency;
    filterCurves.sum (filters, frequencies.data(), n, sums.data());

    positiveGain = false;
    for (size_t i = 0; i < n; ++i)
    {
        sumCurve.points.push_back ({ frequencies[i], sums[i] });
        correctedCurve.points.push_back ({ frequencies[i], sums[i] + measurementCurve.points[i].level });
        // One point is enough: 6.5 dB turns the warning on, exactly 6 dB does not. The filter sum
        // is tested, not the corrected level.
        positiveGain = positiveGain || sums[i] > 6.0f;
    }
    curvesChanged();
}

void FrequencyGraphComponent::rebuildPaths()
{
    paths.clear();
    for (auto* c : curves)
    {
        juce::Path path;
        bool started = false;
        for (const auto& p : c->points)
        {
            // A frequency that is not finite has no place on the axis (nor an int pixel).
            if (! std::isfinite (p.frequency) || p.frequency < fMin || ! std::isfinite (p.level))
                continue;
            const float level = juce::jlimit (dbMin, dbMax, p.level);
            // The first usable point opens the path, its frequency held to fMax. Later ones count
            // only strictly inside the axis, so the line ends at the last point before fMax.
            if (! started)
            {
                // The first point is held inside the plot too: a curve that
                // starts far above the axis must not draw across the title.
                path.startNewSubPath (xOf (juce::jmin (p.frequency, fMax)), yOf (level));
                started = true;
            }
            else if (p.frequency > fMin && p.frequency < fMax)
            {
                path.lineTo (xOf (p.frequency), yOf (level));
            }
        }
        // A curve without a usable point still adds an empty path, so that paths[n] belongs to
        // curves[n] in render.
        paths.push_back (std::move (path));
    }
    pathsValid = true;
}

void FrequencyGraphComponent::paintGrid (juce::Graphics& g)
{
    const auto plot = plotArea();
    const auto labelColour = getLookAndFeel().findColour (juce::Label::textColourId);
    const float top = (float) plot.getY(), bottom = (float) plot.getBottom();

    // Lines stand at 1 to 9 times each power of ten up to 20000, so the last decade gives only
    // 10000 and 20000.
    for (int decade = 10; decade <= 10000; decade *= 10)
    {
        for (int k = 1; k <= 9; ++k)
        {
            const int f = decade * k;
            if (f > 20000)
                break;
            const float x = xOf ((float) f);
            g.setColour (kGrid);
            if (k == 1)
            {
                g.drawVerticalLine ((int) x, top, bottom);
                g.setColour (labelColour);
                const auto text = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
                // The plot's bottom edge is at its height + 24, so the text's baseline lies 20
                // below it.
                g.drawSingleLineText (text, (int) x, plot.getHeight() + 44);
            }
            else
            {
                const float dashes[] { 2.0f, 2.0f };
                // The half pixel centres the one-pixel stroke on the column that drawVerticalLine
                // would fill.
                g.drawDashedLine ({ x + 0.5f, bottom, x + 0.5f, top }, dashes, 2, 1.0f);
            }
        }
    }

    for (int level : { -10, 0, 10 })
    {
        const float y = yOf ((float) level);
        g.setColour (kGrid);
        g.drawHorizontalLine ((int) y, (float) plot.getX(), (float) plot.getRight());
        g.setColour (labelColour);
        // A little smaller than the frequency labels, so "-10" fits the margin.
        g.setFont (14.0f);
        g.drawSingleLineText (juce::String (level), 19, (int) y, juce::Justification::right);
        g.setFont (16.0f);
    }
}

void FrequencyGraphComponent::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    // The images are made in physical pixels, so text and lines stay sharp: at scale 1.5 a graph
    // of 400 x 300 gets images of 600 x 450.
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int w = juce::roundToInt ((float) getWidth() * scale), h = juce::roundToInt ((float) getHeight() * scale);
    if (! cacheValid || cache.getWidth() != w || cache.getHeight() != h)
    {
        // The background stays valid when only curves change, so a slider step redraws the curves
        // and texts over the kept grid.
        if (! backgroundValid || background.getWidth() != w || background.getHeight() != h)
        {
            background = juce::Image (juce::Image::RGB, w, h, false);   // opaque: renderBackground fills it
            juce::Graphics bg (background);
            bg.addTransform (juce::AffineTransform::scale (scale));
            renderBackground (bg);
            backgroundValid = true;
        }
        if (cache.getWidth() != w || cache.getHeight() != h)
            cache = juce::Image (juce::Image::RGB, w, h, false);
        juce::Graphics cg (cache);
        cg.drawImageAt (background, 0, 0);   // pixel for pixel: no transform yet
        cg.addTransform (juce::AffineTransform::scale (scale));
        render (cg);
        cacheValid = true;
    }
    g.drawImage (cache, getLocalBounds().toFloat());
}

void FrequencyGraphComponent::renderBackground (juce::Graphics& g)
{
    const auto plot = plotArea();
    g.fillAll (backgroundColour (*this));
    g.setColour (kPlot);
    g.fillRect (plot);
    g.setFont (16.0f);

    g.setColour (kFrame.withAlpha (0.8f));
    g.drawHorizontalLine (plot.getBottom(), (float) plot.getX(), (float) plot.getRight());
    paintGrid (g);
}

void FrequencyGraphComponent::render (juce::Graphics& g)
{
    if (! pathsValid)
        rebuildPaths();

    const auto plot = plotArea();
    g.setFont (16.0f);
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    for (size_t n = 0; n < curves.size() && n < paths.size(); ++n)
    {
        const auto colour = curves[n]->colour.withAlpha ((juce::uint8) 0xcc);
        g.setColour (colour);
        g.strokePath (paths[n], stroke);

        // Legend rows are 16 apart: the first curve's square starts at y = 31 and its text has the
        // baseline 41.
        const int row = 16 * (int) (n + 1);
        // A border 5 thick fills the 10 x 10 square completely.
        g.drawRect (legend.getRight() - 20, legend.getY() + row - 5, 10, 10, 5);
        g.setColour (kLegendText);
        g.drawSingleLineText (curves[n]->name, legend.getRight() - 25, legend.getY() + row + 5,
                              juce::Justification::right);
    }

    // Drawn after the curves, so the frame covers them where they meet the edge.
    g.setColour (kFrame);
    g.drawRect (plot, 2);

    const auto labelColour = getLookAndFeel().findColour (juce::Label::textColourId);
    g.setColour (labelColour);
    g.setFont (20.0f);
    g.drawText (TRANS ("Frequency responses"), getLocalBounds().removeFromTop (kMargin), juce::Justification::centred,
                true);
    g.setFont (16.0f);
    g.drawText (TRANS ("Hz   "), getLocalBounds().removeFromBottom (kMargin), juce::Justification::bottomRight, false);
    g.drawText (TRANS (" dB"), getLocalBounds().removeFromTop (kMargin), juce::Justification::topLeft, false);

    if (positiveGain && device != nullptr)
    {
        // Shown inside the plot while the sum boosts too much, instead of a
        // message box per slider step.
        auto box = plot.reduced (40, 8).removeFromBottom (44).withSizeKeepingCentre (juce::jmin (plot.getWidth() - 16, 520), 44);
        g.setColour (juce::Colour (0xeeffffff));
        g.fillRoundedRectangle (box.toFloat(), 4.0f);
        g.setColour (juce::Colour (0xffb00000));
        g.drawRoundedRectangle (box.toFloat(), 4.0f, 1.5f);
        g.setFont (14.0f);
        g.drawFittedText (TRANS ("Positive gain warning") + "\n"
                              + TRANS ("Total sum of correction with positive gain exceeds +6db. Reduce filter gains."),
                          box.reduced (6, 2), juce::Justification::centred, 2);
    }
}

void FrequencyGraphComponent::resized()
{
    legend = { 20, 20, juce::jmax (0, getWidth() - 40), juce::jmax (0, getHeight() - 40) };
    backgroundValid = false;
    mouseFreqLabel.setBounds (28, 28, 60, 16);
    mouseGainLabel.setBounds (legend.getX() + 8, legend.getY() + 25, 60, 16);
    curvesChanged();
}

void FrequencyGraphComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    if (plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;
    const double w = plot.getWidth(), h = plot.getHeight();
    // The inverse of xOf: halfway across the plot gives the geometric mean of fMin and fMax.
    const double f = fMin * std::pow ((double) fMax / fMin, (e.x - kMargin) / w);
    // Takes the middle of the plot as 0 dB: with a plot 252 high, y = 150 gives 126 - 126 = 0.
    const double level = (h / 2.0 - (e.y - kMargin)) / (h / (dbMax - dbMin));
    // Outside these limits the read-outs keep their last values.
    if (level <= 20.0 && f >= 10.0 && f <= 23500.0 && level >= -20.0)
    {
        mouseFreqLabel.setText (juce::String (juce::roundToInt (f)) + " Hz", juce::dontSendNotification);
        mouseGainLabel.setText (juce::String (level, 1) + " dB", juce::dontSendNotification);
    }
}
