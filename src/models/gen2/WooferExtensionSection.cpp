/*
 * Writes and reads one woofer extension's block of setup text, straight from and into the model.
 * write() sends out the single-line keys first, then the numbered blocks, each numbered one above
 * its record's index. read() receives one key at a time through a callback; a key that opens a
 * block hands the shared line source to a helper, which takes the block's remaining lines before
 * the next key arrives. The coefficient writer and reader are a pair: the separators one puts out
 * are what the other splits on. A coefficient block that fails its checks leaves its filter as it
 * was.
 */
#include "WooferExtensionSection.h"

#include "network/SetupText.h"

#include "Gen2Section.h"
#include "WooferExtensionGen2.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Model = WooferExtensionGen2;

// "COEFF:" and the five coefficients with fifteen decimals, "; " between
// them, formatted into one buffer (a setup holds thousands of these lines).
bool writeCoefficientLine (juce::OutputStream* out, const GFilter& f)
{
    // Room for five numbers with a two-character separator each; only four separators are written,
    // so two bytes stay spare.
    char text[5 * (SetupText::kFixed15Size + 2)];
    size_t n = 0;
    for (int i = 0; i < 5; ++i)
    {
        // The separator goes in front of every number but the first. One after the last would make
        // a sixth part, and readCoefficientBlock() refuses such a line.
        if (i > 0)
        {
            text[n++] = ';';
            text[n++] = ' ';
        }
        n += SetupText::fixed15 ((double) f.coeffs[i], text + n);
    }
    return SetupText::writeRawLine (out, "COEFF:", text, n);
}

// Value forms of the reader.
int wholeNumber (const SetupField& v) { return v.getIntValue(); }
// A decimal value truncated toward zero (a notch's rate).
void takeTruncated (const SetupField& v, int& field)
{
    // A value that readDecimal() refuses leaves the field as it was. Otherwise 2.9 gives 2 and
    // -2.9 gives -2. The clamp works in double because the largest int has no exact float form,
    // and casting a number outside the int range is undefined: 3e9 ends as 2147483647.
    float d = 0.0f;
    if (Gen2Section::readDecimal (v, d))
        field = (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                                    (double) d);
}

void readNotchBlock (Gen2Section::Lines& lines, Model& m, const SetupField& value)
{
    // The four values are used by their place in the block: frequency, gain, Q and rate, the order
    // in which write() passes them to writeNotchBlock().
    Gen2Section::Record r;
    if (! Gen2Section::readRecord (lines, SetupField ("Notch"), value, 4, Model::kNotches, r))
        return;
    GFilter& f = m.mainBank.filters[r.index];
    Gen2Section::takeNumber (r.values[0], f.fx);
    Gen2Section::takeNumber (r.values[1], f.db);
    Gen2Section::takeNumber (r.values[2], f.q);
    takeTruncated (r.values[3], f.rate);
}

void readCoefficientBlock (Gen2Section::Lines& lines, FilterGroup& group, const SetupField& key,
                           const SetupField& value, int lastK)
{
    Gen2Section::Record r;
    // The record is read before its inner key is tested, so a block with a key other than COEFF
    // has already used up its line and is not taken for section keys afterwards.
    if (! Gen2Section::readRecord (lines, key, value, 1, lastK, r) || r.keys[0] != "COEFF")
        return;

    // Exactly five parts between semicolons; each one's leading blank is
    // skipped by the parse, which stops at the end of its number.
    const char* text = r.values[0].bytes();
    const char* const end = text + r.values[0].size();
    SetupField parts[5];
    int count = 0;
    for (const char* start = text;;)
    {
        // Tested before the store, since a sixth part would land beyond the array. Text after a
        // fifth semicolon, even none at all, counts as that sixth part.
        if (count == 5)
            return;
        // The search is bounded by the value's size and does not count on a terminating zero.
        // After a semicolon at the very end the length is 0, nothing is found and an empty last
        // part is stored.
        const auto* semicolon = static_cast<const char*> (std::memchr (start, ';', (size_t) (end - start)));
        const char* partEnd = semicolon != nullptr ? semicolon : end;
        parts[count++].view (start, (size_t) (partEnd - start));
        if (semicolon == nullptr)
            break;
        start = semicolon + 1;
    }
    // Fewer than four semicolons: the filter keeps its old coefficients.
    if (count != 5)
        return;

    // Collected here first, so that a bad fourth number cannot leave three new coefficients beside
    // two old ones in the filter.
    float c[5];
    for (int i = 0; i < 5; ++i)
    {
        // Narrowed before the test: 1e39 is finite as a double but becomes infinite as a float,
        // and so drops the filter.
        const float v = (float) SetupText::decimalValue (parts[i], true);
        if (! std::isfinite (v))
        {
            // Logged with its own text, as any other value of the section.
            Gen2Section::readDecimal (parts[i], c[i]);
            return;   // the whole filter or nothing
        }
        c[i] = v;
    }
    // Only the index and the coefficients change; the filter's fx, db, q and rate keep what they
    // held.
    GFilter& f = group.filters[r.index];
    f.index = r.index;
    std::copy (std::begin (c), std::end (c), f.coeffs);
}
} // namespace

void WooferExtensionSection::write (Model& m, juce::OutputStream* out)
{
    m.writeSectionStart (out);
    // Without a device id above 0 the section is just its start and end, and the model's settings
    // are not written.
    if (m.deviceId <= 0)
    {
        m.writeSectionEnd (out);
        return;
    }

    // The optional gain is handed over by address here; read() takes it back itself, under the key
    // Optional_Gain.
    m.writeLevelKeys (out, &m.optionalGain);
    m.writeGroupKeys (out, false);
    m.writeInteger (out, "CrossoverFrequency(Hz):", m.crossoverFrequency);
    m.writeInteger (out, "BassExtensionXO(Hz):", m.bassExtensionXO);
    m.writeInteger (out, "BassExtensionMode:", m.bassExtensionMode);
    m.writeNumber (out, "RateFlatness:", m.qualityFlatness);
    m.writeNumber (out, "RateCorrelated:", m.qualityCorrelation);
    m.writeTo (out, "PhaseCalibratedWith:", m.phaseCalibratedWith);
    m.writeInteger (out, "Input1_AES_EBUChannel:", m.aesEbuChannels[0]);

    m.writeShelfBlocks (out, "LP_Shelve:", Model::kShelves, m.lpShelveFrequency, m.lpShelveGain, m.lpShelveSR);
    m.writeShelfBlocks (out, "HP_Shelve:", Model::kShelves, m.hpShelveFrequency, m.hpShelveGain, m.hpShelveSR);
    // Record 0 goes out as notch 1 and record 11 as notch 12.
    for (int n = 0; n < Model::kNotches; ++n)
    {
        const GFilter& f = m.mainBank.filters[n];
        m.writeNotchBlock (out, n + 1, f.fx, f.db, f.q, f.rate);
    }

    // Both bounds are record indexes and inclusive, hence the "- 1" for the two banks. The number
    // in the file is one higher: room record 12 is written as ROOM_FILT 13.
    auto coefficients = [&] (const char* key, const FilterGroup& group, int first, int last) {
        for (int k = first; k <= last; ++k)
        {
            SetupText::writeIntegerLine (out, key, k + 1);
            writeCoefficientLine (out, group.filters[k]);
        }
    };
    coefficients ("ROOM_FILT:", m.mainBank, Model::kFirstRoomTrim, Model::kLastRoomTrim);
    coefficients ("BW_FILT:", m.bsTrims, 0, Model::kBankTrims - 1);
    coefficients ("FW_FILT:", m.mdTrims, 0, Model::kBankTrims - 1);

    m.writeSectionEnd (out);
}

bool WooferExtensionSection::read (Model& m, juce::InputStream* in)
{
    // The model is captured by reference and filled while the lines arrive, so values taken before
    // a section breaks off stay in it even when the result is false.
    return m.readLoudspeakerSection (in, [&m] (const SetupField& key, const SetupField& value,
                                               Gen2Section::Lines& lines) {
        if (m.readLoudspeakerKey (key, value, false))
            return;   // Serial, levels, delays, group sensitivity, ids, input, Group_ON
        // The first matching key wins and an unknown one changes nothing here. Two spellings of
        // the crossover key are accepted, though write() uses only the one with "(Hz)". The
        // coefficient limits, 19 for the room trims and 21 for each bank, are wider than the
        // ranges write() puts out.
        if (SetupText::isKey (key, "Optional_Gain"))
            m.optionalGain = wholeNumber (value);
        else if (SetupText::isKey (key, "CrossoverFrequency(Hz)") || SetupText::isKey (key, "Crossover_Frequency"))
            m.crossoverFrequency = wholeNumber (value);
        else if (SetupText::isKey (key, "BassExtensionXO(Hz)"))
            m.bassExtensionXO = wholeNumber (value);
        else if (SetupText::isKey (key, "BassExtensionMode"))
            m.bassExtensionMode = wholeNumber (value);
        else if (SetupText::isKey (key, "RateFlatness"))
            Gen2Section::takeNumber (value, m.qualityFlatness);
        else if (SetupText::isKey (key, "RateCorrelated"))
            Gen2Section::takeNumber (value, m.qualityCorrelation);
        else if (SetupText::isKey (key, "PhaseCalibratedWith"))
            m.phaseCalibratedWith = value;
        else if (SetupText::isKey (key, "Input1_AES_EBUChannel"))
            m.aesEbuChannels[0] = wholeNumber (value);
        else if (SetupText::isKey (key, "LP_Shelve"))
            Gen2Section::readShelf (lines, key, value, Model::kShelves, m.lpShelveFrequency, m.lpShelveGain,
                                    m.lpShelveSR);
        else if (SetupText::isKey (key, "HP_Shelve"))
            Gen2Section::readShelf (lines, key, value, Model::kShelves, m.hpShelveFrequency, m.hpShelveGain,
                                    m.hpShelveSR);
        else if (SetupText::isKey (key, "Notch"))
            readNotchBlock (lines, m, value);
        else if (SetupText::isKey (key, "ROOM_FILT"))
            readCoefficientBlock (lines, m.mainBank, key, value, 19);
        else if (SetupText::isKey (key, "BW_FILT_DELAY_A"))
            Gen2Section::takeNumber (value, m.bsTrims.delayA);
        else if (SetupText::isKey (key, "BW_FILT_DELAY_B"))
            Gen2Section::takeNumber (value, m.bsTrims.delayB);
        else if (SetupText::isKey (key, "BW_FILT"))
            readCoefficientBlock (lines, m.bsTrims, key, value, 21);
        else if (SetupText::isKey (key, "FW_FILT_DELAY_A"))
            Gen2Section::takeNumber (value, m.mdTrims.delayA);
        else if (SetupText::isKey (key, "FW_FILT_DELAY_B"))
            Gen2Section::takeNumber (value, m.mdTrims.delayB);
        else if (SetupText::isKey (key, "FW_FILT"))
            readCoefficientBlock (lines, m.mdTrims, key, value, 21);
    });
}
