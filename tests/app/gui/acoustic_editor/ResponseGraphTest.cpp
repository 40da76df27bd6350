/*
 * Checks the level arithmetic behind the response graph, the cache of filter curves and the drawn
 * graph. ResponseMath turns biquad coefficients into decibels, one filter at a time or summed;
 * FilterCurveCache gives the same sum but keeps the curves between calls. FrequencyGraphComponent
 * takes measured points through addDataPoints, asks filterSource for the filters and derives the
 * sum and corrected curves from them. Levels are held against exact values or a separate
 * complex-number calculation, drawing against the pixels of rendered images. The random generators
 * have fixed seeds, so a failure can be repeated.
 */
#include "../GuiFixture.h"
#include "acoustic_editor/FilterCurveCache.h"
#include "acoustic_editor/FrequencyGraphComponent.h"
#include "acoustic_editor/ResponseMath.h"
#include "network/Device.h"

#include <cmath>
#include <complex>
#include <random>

namespace
{
// |H(e^jw)| in dB straight from the transfer function, with complex numbers:
// independent of the closed form the graph uses.
double referenceDb (const Filter& f, double frequency)
{
    // The angle depends on the filter's own rate: 1000 Hz at 48000 is about 0.131 rad, at 96000
    // half of that.
    const double w = 2.0 * M_PI * frequency / f.sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    // a0 is used as stored, not taken to be 1. Coefficients that are all zero would give 0/0, so
    // the caller must keep such a filter out.
    const auto h = (f.b0 + f.b1 * z1 + f.b2 * z2) / (f.a0 + f.a1 * z1 + f.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}

Filter make (const char* type, double frequency, double gain, double q, double rate = 48000.0)
{
    // All filters made here carry id 4, so the code under test gets no help from the id in telling
    // them apart.
    return Filter::computed (4, type, frequency, gain, q, rate);
}
} // namespace

TEST (ResponseMath, MatchesTheBiquadFormulasWhereTheyAreKnownExactly)
{
    // A peaking filter reaches its gain at its centre frequency; a shelf its
    // gain far on its own side and 0 dB far on the other.
    struct Case
    {
        Filter filter;
        float frequency;
        double expected;
        double tolerance;
    } cases[] {
        { make ("NOTCH", 1000, -9, 4), 1000, -9.0, 0.01 },
        { make ("NOTCH", 63, 6, 1), 63, 6.0, 0.01 },
        { make ("NOTCH", 1000, -9, 4), 20000, 0.0, 0.01 },
        { make ("LOWSHELF", 1000, -6, 0.7), 10, -6.0, 0.01 },
        { make ("LOWSHELF", 1000, -6, 0.7), 20000, 0.0, 0.05 },
        { make ("HISHELF", 6000, 3, 0.7), 20, 0.0, 0.01 },
        { make ("HISHELF", 2000, 3, 0.7), 23000, 3.0, 0.05 },
        { make ("HISHELF", 6000, -14, 0.7, 96000), 40000, -14.0, 0.1 },
    };
    // The 96 kHz shelf can be read at 40000 Hz because half its rate is 48000; a 48 kHz filter
    // ends at 24000. The wider tolerances belong to shelves read where they are still closing in
    // on their final level.
    for (const auto& c : cases)
        EXPECT_NEAR (ResponseMath::filterLevelDb (c.filter, c.frequency), c.expected, c.tolerance)
            << c.filter.type << " " << c.filter.frequency << " Hz at " << c.frequency;
}

TEST (ResponseMath, TheClosedFormEqualsTheTransferFunctionAndTheSumIsTheSumOfLevels)
{
    std::mt19937 random (7);
    // Frequencies end at 18000, below 24000, which is half the lower of the two rates used.
    std::uniform_real_distribution<double> freq (20, 18000), gain (-15, 5), q (0.3, 8);
    std::vector<Filter> filters;
    const char* types[] { "NOTCH", "LOWSHELF", "HISHELF" };
    // i % 3 picks the type and i % 2 the rate, so 20 filters cover all six combinations.
    for (int i = 0; i < 20; ++i)
        filters.push_back (make (types[i % 3], freq (random), gain (random), q (random), i % 2 ? 48000.0 : 96000.0));
    filters.push_back (Filter());   // the flat display filter: 0 dB

    const auto& grid = ResponseCurves::measurePoints();
    std::vector<float> frequencies (grid.begin(), grid.end()), sums (grid.size());
    ResponseMath::sumCurve (filters, frequencies.data(), frequencies.size(), sums.data());
    for (size_t i = 0; i < grid.size(); i += 17)
    {
        double expected = 0.0;
        for (const auto& f : filters)
        {
            const double closed = ResponseMath::filterLevelDb (f, frequencies[i]);
            // The sum of the a coefficients is the denominator at 0 Hz, which is not 0 for a
            // stable filter. A sum of 0 therefore marks the default Filter, whose level is 0 dB by
            // definition and cannot be had from the division.
            const double reference = f.a0 + f.a1 + f.a2 == 0.0 ? 0.0 : referenceDb (f, frequencies[i]);
            EXPECT_NEAR (closed, reference, 1e-3) << f.type << " at " << frequencies[i];
            expected += reference;
        }
        // Twice the tolerance of a single filter, since the errors of 21 levels add up in a float.
        EXPECT_NEAR (sums[i], expected, 2e-3) << frequencies[i];
    }
}

TEST (ResponseMath, AZeroOfTheResponseIsHeldAtTheFloorInsteadOfMinusInfinity)
{
    Filter zero;   // a notch whose zeros lie on the unit circle at 1 kHz
    zero.sampleRate = 48000.0;
    const double c = std::cos (2.0 * M_PI * 1000.0 / 48000.0);
    // The zeros lie at e^(+jw) and e^(-jw) for 1 kHz, which makes the numerator vanish there. The
    // poles have the same angle at radius 0.9 (1.8 = 2 * 0.9, 0.81 = 0.9 * 0.9), so the
    // denominator stays away from 0.
    zero.b0 = 1.0, zero.b1 = -2.0 * c, zero.b2 = 1.0;
    zero.a0 = 1.0, zero.a1 = -1.8 * c, zero.a2 = 0.81;
    // asin undoes sin here, as pi * 1000 / 48000 is about 0.065 and far below pi / 2; the result
    // is 1000 Hz up to rounding.
    const float at = (float) (48000.0 / M_PI * std::asin (std::sin (M_PI * 1000.0 / 48000.0)));

    const double level = ResponseMath::filterLevelDb (zero, at);
    EXPECT_TRUE (std::isfinite (level));
    EXPECT_LT (level, -60.0);

    // The held level enters the sum like any other: the second filter's level must still add to
    // it, and the sum must stay finite.
    std::vector<Filter> filters { zero, make ("NOTCH", 500, -3, 2) };
    float out = 0.0f;
    ResponseMath::sumCurve (filters, &at, 1, &out);
    EXPECT_TRUE (std::isfinite (out));
    EXPECT_NEAR (out, level + ResponseMath::filterLevelDb (filters[1], at), 1e-3);
}

namespace
{
struct ResponseGraphTest : GuiFixture
{
    // Flat points with a given measured level. The 1 and 2 dB in the other two fields are markers:
    // a test that finds them again knows that the graph took the curves as given, and one that
    // finds other values knows that it recomputed them.
    static std::vector<myAData> measured (float level)
    {
        auto points = ResponseCurves::flatCurve();
        for (auto& p : points)
            p.measured = level, p.filterSum = 1.0f, p.corrected = 2.0f;
        return points;
    }
};
} // namespace

TEST_F (ResponseGraphTest, WithoutADeviceTheGivenCurvesStandAsTheyAre)
{
    FrequencyGraphComponent graph (nullptr);
    EXPECT_EQ (graph.getHeight(), 200);
    graph.addDataPoints (measured (-3.0f));
    // Without a device this call must leave the given curves alone, so the markers 1 and 2 are
    // still there afterwards.
    graph.calculateSumCurve();
    ASSERT_EQ (graph.sumCurve.points.size(), 544u);
    EXPECT_EQ (graph.sumCurve.points[10].level, 1.0f);
    EXPECT_EQ (graph.correctedCurve.points[10].level, 2.0f);
}

TEST_F (ResponseGraphTest, TheSumFollowsTheFiltersAndWarnsInsideThePlotAboveSixDecibels)
{
    Device device;
    FrequencyGraphComponent graph (&device);
    EXPECT_EQ (graph.getHeight(), 300);
    std::vector<Filter> filters;
    // The lambda reads the vector when it is called, so a change to filters shows after the next
    // calculateSumCurve() and not before.
    graph.filterSource = [&filters] { return filters; };

    graph.addDataPoints (measured (-3.0f));
    EXPECT_EQ (graph.getHeight(), 200);
    // With a device the given filterSum of 1 dB is replaced by the computed sum, and the corrected
    // curve is measured plus sum: -3 + 0 = -3.
    EXPECT_EQ (graph.sumCurve.points[300].level, 0.0f) << "no filters: 0 dB";
    EXPECT_EQ (graph.correctedCurve.points[300].level, -3.0f);
    EXPECT_FALSE (graph.positiveGainWarningShown());

    filters = { make ("NOTCH", 1000, 6, 2), make ("NOTCH", 30, -4, 2) };
    graph.calculateSumCurve();
    EXPECT_FALSE (graph.positiveGainWarningShown()) << "exactly +6 dB does not warn";

    // A second peak at the same centre adds its decibels: 6 + 0.5 = 6.5, just past the limit of 6.
    filters.push_back (make ("NOTCH", 1000, 0.5, 2));
    graph.calculateSumCurve();
    EXPECT_TRUE (graph.positiveGainWarningShown());
    float peak = -100.0f;
    for (auto& p : graph.sumCurve.points)
        peak = juce::jmax (peak, p.level);
    EXPECT_NEAR (peak, 6.5f, 0.05f);

    // Drawn inside the plot: the warning box paints white in the lower plot.
    graph.setSize (700, 300);
    const auto image = graph.createComponentSnapshot (graph.getLocalBounds());
    const auto plot = graph.plotArea();
    EXPECT_EQ (image.getPixelAt (plot.getCentreX(), plot.getBottom() - 30).getBrightness() > 0.9f, true);

    // The filters still add up to 6.5 dB; the warning must go because there are no points left.
    graph.addDataPoints ({});
    EXPECT_TRUE (graph.sumCurve.points.empty());
    EXPECT_FALSE (graph.positiveGainWarningShown()) << "no measurement, nothing to warn about";
}

TEST_F (ResponseGraphTest, CurvesStayInsideThePlotAndTheAxesMapAsDrawn)
{
    FrequencyGraphComponent graph (nullptr);
    graph.setSize (600, 300);
    auto points = measured (30.0f);   // far above the axis from the first point on
    graph.addDataPoints (points);
    // addDataPoints sets the height itself (300 became 200 in the test before), so the size is
    // given again before the plot area is read.
    graph.setSize (600, 300);
    const auto plot = graph.plotArea();
    EXPECT_EQ (graph.xOf (10.0f), (float) plot.getX());
    EXPECT_EQ (graph.xOf (24000.0f), (float) plot.getRight());
    EXPECT_EQ (graph.yOf (20.0f), (float) plot.getY());
    EXPECT_EQ (graph.yOf (0.0f), (float) plot.getCentreY());

    const auto image = graph.createComponentSnapshot (graph.getLocalBounds());
    const juce::Colour red (0xff820f00);
    int redAbove = 0, redOnEdge = 0;
    for (int x = 0; x < graph.getWidth(); ++x)
    {
        // Counts reddish pixels above the plot. The two rows next to its top edge are left out,
        // since a line drawn along the edge has a width of its own.
        for (int y = 0; y < plot.getY() - 2; ++y)
            redAbove += image.getPixelAt (x, y).getRed() > 100 && image.getPixelAt (x, y).getGreen() < 60 ? 1 : 0;
        // A column counts once, however many of the five rows around the edge are reddish, so more
        // than 100 means a long run and not a thick spot.
        bool edge = false;
        for (int y = plot.getY() - 1; y <= plot.getY() + 3; ++y)
            edge = edge || (image.getPixelAt (x, y).getRed() > 100 && image.getPixelAt (x, y).getGreen() < 80);
        redOnEdge += edge ? 1 : 0;
    }
    EXPECT_EQ (redAbove, 0) << "no curve above the plot, not even its first point";
    EXPECT_GT (redOnEdge, 100) << "the curve runs along the top edge";
}

TEST_F (ResponseGraphTest, TheReadOutFollowsTheMouseInsideThePlotOnly)
{
    FrequencyGraphComponent graph (nullptr);
    graph.setSize (448, 248);   // a 400 x 200 plot
    // Calls the handler directly with a made-up event, so the position may be a fraction of a
    // pixel and the real pointer plays no part.
    auto move = [&graph] (float x, float y) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, { x, y }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &graph, &graph,
                                  juce::Time::getCurrentTime(), { x, y }, juce::Time::getCurrentTime(), 0, false);
        graph.mouseMove (e);
    };
    // The margins are 24 pixels wide: x = 24 is the left edge, 10 Hz, and y = 24 + 100 is the
    // middle, 0 dB.
    move (24.0f, 124.0f);
    EXPECT_EQ (graph.mouseFreqLabel.getText(), "10 Hz");
    EXPECT_EQ (graph.mouseGainLabel.getText(), "0.0 dB");
    // Half the width is the geometric mean of 10 and 24000 Hz, 10 * sqrt (2400), about 490. 50
    // pixels above the middle are 10 dB, as 100 pixels span 20 dB.
    move (224.0f, 74.0f);
    EXPECT_EQ (graph.mouseFreqLabel.getText(), juce::String (juce::roundToInt (10.0 * std::sqrt (2400.0))) + " Hz");
    EXPECT_EQ (graph.mouseGainLabel.getText(), "10.0 dB");
    move (423.0f, 20.0f);   // above +20 dB: unchanged
    EXPECT_EQ (graph.mouseGainLabel.getText(), "10.0 dB");
    // 399.5 of 400 pixels along the logarithmic axis is about 23770 Hz. Were the position
    // accepted, the gain would change to 0.0 dB.
    move (423.5f, 124.0f);  // above 23500 Hz: unchanged
    EXPECT_EQ (graph.mouseGainLabel.getText(), "10.0 dB");
}

// A subwoofer runs its filters at 12 kHz: above 6 kHz the curve holds its
// value there instead of drawing the filters' mirror images (a 1 kHz notch
// would show again at 11 kHz).
TEST (ResponseMath, AFilterIsNotMirroredAboveHalfItsRate)
{
    const auto notch = make ("NOTCH", 1000, -12, 4, 12000.0);
    const double atHalfRate = ResponseMath::filterLevelDb (notch, 6000.0f);
    EXPECT_NEAR (ResponseMath::filterLevelDb (notch, 1000.0f), -12.0, 0.01);
    // Without the hold, 8000 and 20000 Hz would show the level of 4000 Hz, 11000 the full notch of
    // 1000 Hz, and 12000, the rate itself, the level at 0 Hz.
    std::vector<float> frequencies { 6000.0f, 8000.0f, 11000.0f, 12000.0f, 20000.0f };
    std::vector<float> sums (frequencies.size());
    ResponseMath::sumCurve ({ notch }, frequencies.data(), frequencies.size(), sums.data());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        EXPECT_NEAR (ResponseMath::filterLevelDb (notch, frequencies[i]), atHalfRate, 1e-6) << frequencies[i];
        EXPECT_NEAR (sums[i], atHalfRate, 1e-4) << frequencies[i];
    }
}

namespace
{
// 19 computed filters of mixed type and rate, with the flat one at index 7, in the middle, so that
// code which skips it has to keep the others in step.
std::vector<Filter> twentyFilters (std::mt19937& random)
{
    std::uniform_real_distribution<double> freq (20, 18000), gain (-15, 5), q (0.3, 8);
    const char* types[] { "NOTCH", "LOWSHELF", "HISHELF" };
    std::vector<Filter> filters;
    for (int i = 0; i < 19; ++i)
        filters.push_back (make (types[i % 3], freq (random), gain (random), q (random), i % 2 ? 48000.0 : 96000.0));
    filters.insert (filters.begin() + 7, Filter());   // the flat display filter
    return filters;
}

// The sum in one go, without any cache; the cache and the graph are both held against it.
std::vector<float> reference (const std::vector<Filter>& filters, const std::vector<float>& frequencies)
{
    std::vector<float> sums (frequencies.size());
    ResponseMath::sumCurve (filters, frequencies.data(), frequencies.size(), sums.data());
    return sums;
}
} // namespace

// The editor recomputes only the curves of the filters that changed; the sum
// of the kept curves is the filter sum of the closed form within 1e-4 dB.
TEST (FilterCurveCache, RecomputesOnlyChangedFiltersAndSumsAsTheClosedForm)
{
    std::mt19937 random (11);
    auto filters = twentyFilters (random);
    const auto& grid = ResponseCurves::measurePoints();
    std::vector<float> frequencies (grid.begin(), grid.end()), sums (grid.size());
    FilterCurveCache cache;

    // Captures by reference, so every call sees the filters and the vector sizes as the step
    // before it left them.
    auto check = [&] (std::size_t expectComputed, const char* step) {
        cache.sum (filters, frequencies.data(), frequencies.size(), sums.data());
        EXPECT_EQ (cache.computedByLastSum(), expectComputed) << step;
        const auto expected = reference (filters, frequencies);
        for (size_t i = 0; i < sums.size(); ++i)
            ASSERT_NEAR (sums[i], expected[i], 1e-4) << step << " at " << frequencies[i];
    };
    check (19, "first sum: every filter but the flat one");
    check (0, "nothing changed");

    // The curve comes from the coefficients, so a new gain has no effect until calculateCoeff()
    // has run.
    filters[3].gain -= 0.5;
    filters[3].calculateCoeff();
    check (1, "one gain step");

    // calculateCoeff() is left out on purpose: the coefficients stay equal and the rate alone
    // changes the curve, so the cache must compare the rate too.
    filters[12].sampleRate = filters[12].sampleRate == 48000.0 ? 96000.0 : 48000.0;
    check (1, "the same coefficients at another rate");

    // Positions change but no filter does. A cache that matched curves by index would recompute
    // here.
    std::swap (filters[1], filters[15]);
    filters.erase (filters.begin() + 4);
    check (0, "moved and removed filters keep their curves");

    // 18 computed filters were left after the erase; the copy makes it 19, the number that the
    // next step expects again.
    filters.push_back (filters[2]);
    check (1, "a second filter of equal coefficients has a curve of its own");

    frequencies.resize (100);
    sums.resize (100);
    check (19, "other frequencies: every curve again");

    // sums still holds the levels of the step before, so the cache has to write the zeros itself
    // even with nothing to add.
    filters.clear();
    check (0, "no filters");
    for (float s : sums)
        ASSERT_EQ (s, 0.0f);
}

namespace
{
// Paints the component and its children at once into a cleared image, one pixel per unit, without
// a window or a repaint message.
juce::Image snapshot (FrequencyGraphComponent& graph)
{
    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    juce::Graphics g (image);
    graph.paintEntireComponent (g, false);
    return image;
}

// Compares colours exactly, alpha included. The loops run over the size of a, so both images must
// be equally large.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}
} // namespace

// A change repaints from the kept plot picture and the kept filter curves:
// the picture is the one a graph drawing everything afresh shows, and against
// the sum computed in one piece (one logarithm of the product) at most one in
// a thousand pixels differs (a level within 1e-4 dB of a pixel row's edge).
TEST_F (ResponseGraphTest, AChangeRepaintsAsAGraphDrawnAfresh)
{
    std::mt19937 random (5);
    auto filters = twentyFilters (random);
    auto points = measured (0.0f);
    // A wave of up to 4 dB either way keeps the corrected curve apart from the sum curve, so both
    // are visible in the comparison.
    for (size_t i = 0; i < points.size(); ++i)
        points[i].measured = 4.0f * std::sin ((float) i * 0.05f);

    Device device;
    FrequencyGraphComponent graph (&device);
    graph.filterSource = [&filters] { return filters; };
    graph.addDataPoints (points);
    graph.setSize (900, 300);
    // Painted once before the edits, so that the steps below start from a picture already kept.
    snapshot (graph);
    for (int step = 0; step < 8; ++step)   // slider steps, each painted
    {
        filters[6].gain -= 0.25;
        filters[6].calculateCoeff();
        graph.calculateSumCurve();
        snapshot (graph);
    }
    const auto changed = snapshot (graph);

    // Gets the filters as they stand after the eight steps, 2 dB lower at index 6, and has never
    // painted an earlier state. The size follows addDataPoints because that sets the height.
    FrequencyGraphComponent fresh (&device);
    fresh.filterSource = [&filters] { return filters; };
    fresh.addDataPoints (points);
    fresh.setSize (900, 300);
    EXPECT_EQ (differingPixels (changed, snapshot (fresh)), 0);

    // The sums of the closed form in one piece, drawn by the same graph.
    std::vector<float> frequencies;
    for (const auto& p : points)
        frequencies.push_back (p.frequency);
    const auto sums = reference (filters, frequencies);
    for (size_t i = 0; i < sums.size(); ++i)
    {
        // The levels are first shown to be within tolerance and then overwritten, so what differs
        // in the next picture comes from that small difference alone.
        ASSERT_NEAR (fresh.sumCurve.points[i].level, sums[i], 1e-4);
        fresh.sumCurve.points[i].level = sums[i];
        fresh.correctedCurve.points[i].level = sums[i] + points[i].measured;
    }
    // The points were written directly, past the graph's own methods, so it has to be told before
    // it paints again.
    fresh.curvesChanged();
    EXPECT_LE (differingPixels (changed, snapshot (fresh)), 900 * 300 / 1000);
}

// The kept plot picture follows the look and the size.
TEST_F (ResponseGraphTest, ThePlotPictureFollowsTheLookAndTheSize)
{
    FrequencyGraphComponent graph (nullptr);
    graph.addDataPoints (measured (-3.0f));
    graph.setSize (600, 300);
    juce::LookAndFeel_V4 light, dark;
    light.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xffeeeeee));
    dark.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff202020));

    // Pixel (3, 5) lies in the margin outside the plot, where the window background shows. A
    // picture kept from the look before would still have the old colour there.
    graph.setLookAndFeel (&light);
    EXPECT_EQ (snapshot (graph).getPixelAt (3, 5), juce::Colour (0xffeeeeee));
    graph.setLookAndFeel (&dark);
    EXPECT_EQ (snapshot (graph).getPixelAt (3, 5), juce::Colour (0xff202020));

    // Wider: the plot's right edge moves with it, the new part is no stale picture.
    graph.setSize (800, 300);
    // x = 720 lies beyond the old width of 600, so its colour can only come from a plot drawn for
    // the new size; x = 797 is in the right margin.
    const auto wide = snapshot (graph);
    EXPECT_EQ (wide.getPixelAt (800 - 3, 150), juce::Colour (0xff202020));
    EXPECT_EQ (wide.getPixelAt (720, 100), juce::Colour (0xff949e94)) << "inside the plot";
    // light and dark are declared after graph and destroyed before it, so the graph must let go of
    // them first.
    graph.setLookAndFeel (nullptr);
}
