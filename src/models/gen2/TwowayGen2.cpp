/*
 * Builds the display list of a two-way monitor and sends its acoustic settings, on top of the
 * storage and helpers of Gen2Monitor. A new model and a partial clone assemble the list, while a
 * full clone takes over the list of the other model. Loading clears the bypassed state and sends
 * the stored settings again; a sweep can first send the bypassed ones.
 */
#include "TwowayGen2.h"

#include "network/vrkVNetEngine.h"

TwowayGen2::TwowayGen2() : Gen2Monitor ("TwowayGen2", Gen2Messages::kTwowayRate, kMaxDelayMs, 1.0, true)
{
    buildDisplayList();
}

TwowayGen2::TwowayGen2 (const TwowayGen2& other, bool full) : Gen2Monitor (other, full)
{
    if (full)
        filters = other.filters;
    else
        buildDisplayList();
}

void TwowayGen2::buildDisplayList()
{
    // The display list behind the base's own entries (a model for another
    // group preset has none); the same for every model, so it is built once
    // and shared.
    using List = std::shared_ptr<const std::vector<Filter>>;
    static const List own = [] {
        auto l = std::make_shared<std::vector<Filter>>();
        auto append = [&l] (const char* type, int id, double hz) {
            l->push_back (Filter::computed (id, type, hz, 0.0, 1.0, 48000.0));
        };
        for (int i = 1; i <= kShelves; ++i)
            append ("LPS", i, 100.0);
        for (int i = 1; i <= kShelves; ++i)
            append ("HPS", i, 6000.0);
        // The notches start out in 100 Hz steps: i = 3 gives 300 Hz.
        for (int i = 1; i <= kNotches; ++i)
            append ("NOTCH", i, 100.0 * i);
        return List (std::move (l));
    }();
    static const List behindDefaults = [] {
        auto l = std::make_shared<std::vector<Filter>> (*DeviceModel::defaultFilters());
        l->insert (l->end(), own->begin(), own->end());
        return List (std::move (l));
    }();
    // The list is replaced below, not appended to, so the base must have left either nothing or
    // exactly the defaults; entries of another kind would be lost.
    jassert (filters.empty() || filters.size() == DeviceModel::defaultFilters()->size());
    filters = FilterList (filters.empty() ? own : behindDefaults);
}

void TwowayGen2::setLoadAcousticSettings()
{
    bypassed = false;
    Gen2Messages::sendDspStart (*this);
    if (engine != nullptr)
        engine->sendStayOnline();
    setDelay (delay, false);
    setLevelSensitivity (levelSensitivity, false);
    setExtraGain ((float) settings.extraGain, false);
    sendStoredFilters();
    setSubwooferCrossover (settings.crossover, false);
    Gen2Messages::sendBassManagementActive (*this);
}

void TwowayGen2::setBypassAcousticSettings (bool withLevel)
{
    sendBypassedLevelAndDelay (withLevel);
    sendFlatFilters();
}

bool TwowayGen2::Sweep (float level, int, bool bypass, bool crossoverOff)
{
    if (! canSend())
        return false;
    // Bypass and crossover go out before the volume and the test signal, so the sweep does not
    // start through the settings it is meant to leave out.
    if (bypass)
        setBypassAcousticSettings (true);
    if (crossoverOff)
        Gen2Messages::sendCrossover (*this, 1);
    engine->sendVolume (level);
    setTestSignal (false, false, false, false, true, false, false, false, false, 0, 0);
    return true;
}
