/*
 * Checks how a display filter record turns its type, frequency, gain and q into biquad
 * coefficients. The helpers fill in a record, preset or compare its six coefficients, and evaluate
 * its transfer function, so a test can judge either the raw numbers or the response in dB. The
 * tests set the inputs, call calculateCoeff() and then read the coefficients. A gain of 0 gives
 * the identity for the types tried here, so the cases about real responses use a non-zero gain,
 * even for the pass filters.
 */
#include "network/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
// The rate defaults to 48 kHz, not to the record's own 96 kHz; the response cases rely on 24000 Hz
// being Nyquist.
Filter make (const char* type, double hz, double gain, double q, double fs = 48000.0)
{
    Filter f;
    f.type = type;
    f.frequency = hz;
    f.gain = gain;
    f.q = q;
    f.sampleRate = fs;
    return f;
}

void setCoefficients (Filter& f, double a0, double a1, double a2, double b0, double b1, double b2)
{
    f.a0 = a0;
    f.a1 = a1;
    f.a2 = a2;
    f.b0 = b0;
    f.b1 = b1;
    f.b2 = b2;
}

void expectCoefficients (const Filter& f, double a0, double a1, double a2, double b0, double b1, double b2)
{
    EXPECT_EQ (f.a0, a0);
    EXPECT_EQ (f.a1, a1);
    EXPECT_EQ (f.a2, a2);
    EXPECT_EQ (f.b0, b0);
    EXPECT_EQ (f.b1, b1);
    EXPECT_EQ (f.b2, b2);
}

// The identity is stored with a0 = 0, not 1. responseDb() would divide 1 by 0 on it, so it has to
// be compared coefficient by coefficient.
void expectIdentity (const Filter& f)
{
    expectCoefficients (f, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

// Magnitude of the biquad's response at hz, in dB.
double responseDb (const Filter& f, double hz)
{
    // z1 is a delay of one sample: 1 at DC and -1 at Nyquist. The a terms are added below, so a1
    // and a2 must be stored with the sign that suits a sum.
    const auto z1 = std::polar (1.0, -2.0 * 3.14159265358979323846 * hz / f.sampleRate);
    const auto z2 = z1 * z1;
    const auto h = (f.b0 + f.b1 * z1 + f.b2 * z2) / (f.a0 + f.a1 * z1 + f.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}
} // namespace

TEST (DisplayFilter, DefaultRecordIsTheIdentityAndStaysSo)
{
    Filter f;
    EXPECT_EQ (f.id, 1);
    EXPECT_EQ (f.source, "DEVICE");
    EXPECT_EQ (f.type, "NOTCH");
    EXPECT_EQ (f.frequency, 10.0);
    EXPECT_EQ (f.gain, 0.0);
    EXPECT_EQ (f.q, 1.0);
    EXPECT_EQ (f.sampleRate, 96000.0);
    EXPECT_TRUE (f.enabled);
    expectIdentity (f);

    f.calculateCoeff();
    expectIdentity (f);
}

TEST (DisplayFilter, WorkedCoefficients)
{
    // b1 equals a1, and b0 + b2 equals a0 + a2 to within rounding, so numerator and denominator
    // agree at DC: both sums come to about 0.01605, which is 0 dB.
    Filter notch = make ("NOTCH", 1000.0, 6.0, 0.7);
    notch.calculateCoeff();
    EXPECT_NEAR (notch.a1, -1.86011485, 1e-8);
    EXPECT_NEAR (notch.a2, 0.87616572, 1e-8);
    EXPECT_NEAR (notch.b0, 1.06162378, 1e-8);
    EXPECT_NEAR (notch.b1, -1.86011485, 1e-8);
    EXPECT_NEAR (notch.b2, 0.81454193, 1e-8);
    // Normalised by a0 in single precision: close to 1, not exactly 1.
    EXPECT_NEAR (notch.a0, 0.99999999, 1e-8);
    EXPECT_NE (notch.a0, 1.0);

    Filter lowpass = make ("LOWPASS", 1000.0, 1.0, 0.7);
    lowpass.calculateCoeff();
    EXPECT_NEAR (lowpass.b0, 0.00391277, 1e-8);
    EXPECT_NEAR (lowpass.b1, 0.00782554, 1e-8);
    EXPECT_NEAR (lowpass.b2, 0.00391277, 1e-8);
    EXPECT_EQ (lowpass.a0, 1.0);
}

// Each type has the response its name promises, at DC, at Nyquist and at its frequency.
TEST (DisplayFilter, ResponsesMatchTheirType)
{
    struct Case
    {
        const char* type;
        double gain;
        double dcDb, centreDb, nyquistDb;   // NaN: not checked
    };
    const double skip = std::nan ("");
    const Case cases[] = {
        { "NOTCH", 6.0, 0.0, 6.0, 0.0 },
        { "NOTCH", -12.0, 0.0, -12.0, 0.0 },
        { "LOWSHELF", 6.0, 6.0, 3.0, 0.0 },
        { "LOWSHELF", -9.0, -9.0, -4.5, 0.0 },
        { "HISHELF", 6.0, 0.0, 3.0, 6.0 },
        { "HISHELF", -9.0, 0.0, -4.5, -9.0 },
        { "LOWPASS", 3.0, 0.0, skip, -300.0 },
        { "HIPASS", -3.0, -300.0, skip, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.type << " " << c.gain << " dB");
        Filter f = make (c.type, 1000.0, c.gain, 0.7, 48000.0);
        f.calculateCoeff();

        auto expectDb = [] (double got, double want) {
            // NaN compares unequal to everything, itself included, so the skip marker has to be
            // found with isnan.
            if (std::isnan (want))
                return;
            if (want <= -300.0)
                EXPECT_LT (got, -100.0);   // a zero of the transfer function
            else
                EXPECT_NEAR (got, want, 0.01);
        };
        expectDb (responseDb (f, 0.0), c.dcDb);
        expectDb (responseDb (f, 1000.0), c.centreDb);
        expectDb (responseDb (f, 24000.0), c.nyquistDb);
        if (std::string (c.type) != "NOTCH")
        {
            EXPECT_EQ (f.a0, 1.0);
        }
    }
}

// The lower-case "notch" appears in both loops: gain 0 resets it, while gain 6 leaves it
// untouched. The gain test therefore has to come before the type is looked up.
TEST (DisplayFilter, GainZeroCoeffAndUnknownTypes)
{
    // Gain exactly 0: the identity, whatever the type and whatever was there before.
    for (const char* type : { "NOTCH", "LOWSHELF", "HISHELF", "LOWPASS", "HIPASS", "notch" })
    {
        SCOPED_TRACE (type);
        Filter f = make (type, 1000.0, 0.0, 0.7);
        setCoefficients (f, 0.5, 0.5, 0.5, 0.25, 0.5, 0.5);
        f.calculateCoeff();
        expectIdentity (f);
    }

    // COEFF with a gain also becomes the identity.
    Filter coeff = make ("COEFF", 1000.0, 6.0, 0.7);
    coeff.a1 = 0.3;
    coeff.calculateCoeff();
    expectIdentity (coeff);

    // Unknown types, lower case included, keep their coefficients.
    for (const char* type : { "notch", "LowPass", "BANDPASS", "" })
    {
        SCOPED_TRACE (type);
        Filter f = make (type, 1000.0, 6.0, 0.7);
        setCoefficients (f, 1.0, 0.1, 0.2, 0.3, 0.4, 0.5);
        f.calculateCoeff();
        expectCoefficients (f, 1.0, 0.1, 0.2, 0.3, 0.4, 0.5);
    }
}
