#include "CalibrationImport.h"

#include "MirroredPartner.h"
#include "controller/AtomicFile.h"
#include "controller/RNXSetup.h"
#include "controller/SystemUser.h"
#include "models/gen1/Gen1Common.h"
#include "models/gen2/Gen2Calibration.h"
#include "models/gen2/WooferExtensionGen2.h"
#include "models/gen2/WooferSystemResult.h"
#include "network/DeviceModel.h"
#include "network/SetupText.h"
#include "network/vrkVNetEngine.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideJson.h"

#include <algorithm>
#include <vector>

namespace
{
const char* const kNoWooferResult = "no woofer-system result for any woofer extension of the group";

void log (const juce::String& line) { juce::Logger::writeToLog (line); }

// A main monitor's woofer-system file as its import takes it: its reader
// tells nothing itself, so the file must be a JSON object.
bool holdsJsonObject (juce::InputStream& in)
{
    juce::var json;
    // The framework counts an array as an object too: the one rule of what a
    // woofer-system result is decides.
    return OutsideJson::parseStream (in, json).wasOk() && WooferSystemResult::isResult (json);
}

// A woofer-system file read as its unit's import reads it: bounded, never
// waiting on a FIFO. Empty when it cannot be read.
juce::MemoryBlock readWooferSystemFile (const juce::File& file)
{
    juce::MemoryBlock content;
    if (OutsideFile::read (file, content).failed())
        return {};
    return content;
}

// A line of a local result file that gives a unit a value: a key one of the
// families' readers takes, and a value that starts with a finite number
// (decimal comma or point). "[Model]" names the unit and gives no value.
bool isResultLine (const juce::String& key, const juce::String& value)
{
    auto numbered = [&key] (const char* prefix, std::initializer_list<const char*> suffixes) {
        juce::String suffix;
        if (Gen2Calibration::keyNumber (key, prefix, suffix) == 0)
            return false;
        for (const char* s : suffixes)
            if (suffix == s)
                return true;
        return false;
    };
    int number = 0;
    Gen1Common::Field field;
    const bool known = SetupText::isKey (key, "[Time_of_Flight_s]") || SetupText::isKey (key, "[Level_dB]")
                       || SetupText::isKey (key, "[Shelf_Offset_dB]") || SetupText::isKey (key, "[Bass_Roll_Off]")
                       || Gen1Common::notchKey (key, number, field) || Gen1Common::shelfKey (key, number, field)
                       || numbered ("[Notch_", { "Frequency_Hz]", "Gain_dB]", "Q]" })
                       || numbered ("[Shelf_", { "Frequency_Hz]", "Gain_dB]" });
    if (! known)
        return false;
    auto p = value.trimStart().getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.' || *p == ',')
        ++p;
    return juce::CharacterFunctions::isDigit (*p) && Gen1Common::resultNumber (value).valid;
}

// A local result file read whole: small, and the model then reads it from
// memory. Empty when the file is missing, unreadable, larger than the
// outside-input bound or holds no line that gives a unit a value (an
// optimiser that died while writing, or a file of another kind).
juce::MemoryBlock readResultFile (const juce::File& file)
{
    juce::MemoryBlock content;
    if (! file.existsAsFile())
        return {};
    if (const auto read = OutsideFile::read (file, content); read.failed())
    {
        log ("\tRefusing " + file.getFileName() + ": " + read.getErrorMessage());
        return {};
    }

    bool anyValue = false;
    juce::MemoryInputStream scan (content, false);
    DeviceModel::forEachTunefitLine (&scan, [&anyValue] (const juce::String& key, const juce::String& value) {
        anyValue = anyValue || isResultLine (key, value);
    });
    if (! anyValue)
        log ("\tRefusing " + file.getFileName() + ": no line gives a unit a value");
    return anyValue ? content : juce::MemoryBlock();
}

// The entries of a cloud result: the "speaker" array's elements, or the one
// object "speaker" holds.
juce::Array<juce::var> speakerEntries (const juce::var& root)
{
    juce::Array<juce::var> entries;
    const juce::var speaker = root["speaker"];
    if (const auto* list = speaker.getArray())
        entries = *list;
    else if (speaker.isObject())
        entries.add (speaker);
    return entries;
}

juce::String uidOf (const juce::var& entry)
{
    auto* o = entry.getDynamicObject();
    if (o == nullptr || ! o->hasProperty ("uid"))
        return {};
    return o->getProperty ("uid").toString();
}
} // namespace

CalibrationImport::CalibrationImport (RNXSetup& s, vrkVNetEngine* e, const juce::File& work)
    : setup (s), engine (e), workFolder (work)
{
}

bool CalibrationImport::isImported (const Device& d)
{
    if (d.model == nullptr || ! d.model->groupOn)
        return false;
    const auto& c = d.model->className;
    return c != "AesEbuDev" && c != "AesEbuDevGen2" && c != "WooferExtensionGen2";
}

double CalibrationImport::subwooferGroupAllowance (int count)
{
    switch (count)
    {
        case 2: return 6.0;
        case 3: return 9.0;
        case 4: return 12.0;
        case 5: return 14.0;
        case 6: return 16.0;
        default: return 0.0;
    }
}

void CalibrationImport::stayOnline()
{
    if (engine != nullptr)
        engine->sendStayOnline();
}

void CalibrationImport::stampGroup (GroupModel& group)
{
    // The framework's full name is the logon name again on Linux.
    const auto user = SystemUser::logonName();
    group.calibratedBy = user + " : " + user;
    group.Group_Calibrated = RNXSetup::calibratedStamp (juce::Time::getCurrentTime());
}

void CalibrationImport::logOutcome (const char* what, const Outcome& o)
{
    if (! o.ok())
        log (juce::String ("\t") + what + " applied nothing: " + o.failure);
    else if (! o.missing.isEmpty())
        log (juce::String ("\t") + what + ": no usable result for " + juce::String (o.missing.size())
             + " unit(s): " + o.missing.joinIntoString (", "));
}

// ======================================================================
// Local results
// ======================================================================

CalibrationImport::Outcome CalibrationImport::readTuneFitResults (std::vector<juce::MemoryBlock>& results)
{
    Outcome outcome;
    results.assign (setup.devices.size(), {});
    if (setup.activeGroup() == nullptr)
    {
        outcome.failure = "no active group";
        return outcome;
    }
    for (size_t i = 0; i < setup.devices.size(); ++i)
    {
        auto& d = *setup.devices[i];
        if (! isImported (d))
            continue;
        results[i] = readResultFile (workFolder.getChildFile (d.getSerialString() + ".txt"));
        if (results[i].isEmpty())
            outcome.missing.add (d.getSerialString());
        else
            ++outcome.applied;
    }
    if (! outcome.ok())
        outcome.failure = "no result file with values for any unit of the group";
    return outcome;
}

CalibrationImport::Outcome CalibrationImport::checkTuneFitValues()
{
    std::vector<juce::MemoryBlock> results;
    return readTuneFitResults (results);
}

CalibrationImport::Outcome CalibrationImport::setTuneFitValues (Origin origin)
{
    const char* what = origin == Origin::cloud ? "Cloud TuneFit import" : "Local TuneFit import";
    // Every file is read before anything changes, so a run that left no usable
    // result touches neither the group nor the units.
    std::vector<juce::MemoryBlock> results;
    const auto outcome = readTuneFitResults (results);
    if (! outcome.ok())
    {
        logOutcome (what, outcome);
        return outcome;
    }

    auto* group = setup.activeGroup();
    stampGroup (*group);
    for (size_t i = 0; i < setup.devices.size(); ++i)
    {
        auto& d = *setup.devices[i];
        if (! isImported (d))
            continue;
        stayOnline();
        if (! results[i].isEmpty())
        {
            juce::MemoryInputStream in (results[i], false);
            d.model->SetTuneFitValues (&in);
        }
        stayOnline();
    }

    alignTimesOfFlight();
    stayOnline();
    checkSymmetricalEQTOF();
    calculateLevels();
    stayOnline();
    resendImported();
    stayOnline();
    logOutcome (what, outcome);
    return outcome;
}

void CalibrationImport::alignTimesOfFlight()
{
    // Times of flight without the latency of the unit's own test generator;
    // the most distant unit then waits 0 ms and every nearer one waits for it.
    float farthest = 0.0f;
    for (size_t i = 0; i < setup.devices.size(); ++i)
    {
        auto& d = *setup.devices[i];
        if (! isImported (d) || RNXSetup::isSubwooferClass (d.model->className))
            continue;
        stayOnline();
        double latency = 0.0;
        d.model->getGeneratorDelay (&latency);
        const float tof = std::max (0.0f, (float) (d.model->getDelay() - 1000.0 * latency));
        setup.setDelay ((int) i, tof, false);
        farthest = std::max (farthest, tof);
    }
    stayOnline();

    for (size_t i = 0; i < setup.devices.size(); ++i)
    {
        auto& d = *setup.devices[i];
        if (! isImported (d))
            continue;
        if (RNXSetup::isSubwooferClass (d.model->className))
        {
            setup.setDelay ((int) i, 0.0, false);
            continue;
        }
        const double own = d.model->getDelay();
        setup.setDelay ((int) i, (float) own == farthest ? 0.0 : (double) farthest - own, false);
    }
}

void CalibrationImport::resendImported()
{
    for (auto& d : setup.devices)
    {
        stayOnline();
        if (isImported (*d))
            d->model->setLoadAcousticSettings();
    }
}

// ======================================================================
// Mirrored pairs and levels
// ======================================================================

void CalibrationImport::checkSymmetricalEQTOF()
{
    // Single precision's 0.27, as the limit has always been compared.
    const double limit = (double) 0.27f;
    std::vector<Device*> list;
    for (auto& d : setup.devices)
        list.push_back (d.get());

    for (auto* a : list)
    {
        // Subwoofers (type code "1") and ring 0 have no mirrored partner.
        if (a->model == nullptr || ! a->model->groupOn || a->XPos < 1 || a->YPos < 0 || a->typeCode == "1")
            continue;
        const int k = MirroredPartner::find (list, *a);
        if (k < 0)
            continue;
        Device* b = list[(size_t) k];
        const double dA = a->model->getDelay();
        const double dB = b->model->getDelay();
        const double diff = dA - dB;
        if (diff > -limit && diff < 0.0)
            b->model->setDelay (dA, false);
        else if (diff > 0.0 && diff <= limit)
            a->model->setDelay (dB, false);
    }
}

void CalibrationImport::calculateLevels()
{
    for (int s = 1; s <= 100; ++s)
    {
        std::vector<DeviceModel*> members;
        for (auto& d : setup.devices)
            if (d->model != nullptr && d->model->subwooferGroupId == s
                && d->model->className.containsIgnoreCase ("Subwoofer"))
                members.push_back (d->model);
        const double allowance = subwooferGroupAllowance ((int) members.size());
        for (auto* m : members)
            m->setLevelSensitivity (m->getLevelSensitivity() + allowance, false);
    }

    float quietest = 60.0f;
    for (auto& d : setup.devices)
    {
        if (! isImported (*d))
            continue;
        stayOnline();
        const double level = d->model->getLevelSensitivity();
        if (level < quietest)
            quietest = (float) level;
    }

    for (auto& d : setup.devices)
    {
        if (! isImported (*d))
            continue;
        stayOnline();
        const float level = (float) d->model->getLevelSensitivity();
        const double attenuation = level == quietest ? 0.0 : std::min (0.0, (double) quietest - (double) level);
        d->model->setLevelSensitivity (attenuation, false);
        d->model->setCalibrationLevel (attenuation);
    }

    writeLevelsFile();
}

void CalibrationImport::writeLevelsFile()
{
    // Serial, TAB, level, TAB, "0", then LF CR LF: the layout the optimiser's
    // own tools read back.
    juce::MemoryOutputStream text;
    for (auto& d : setup.devices)
    {
        if (! isImported (*d))
            continue;
        const double level = d->model->getLevelSensitivity();
        text << d->getSerialString() << "\t" << SetupText::number (level == 0.0 ? 0.0 : level) << "\t0\n\r\n";
    }
    const auto target = workFolder.getChildFile (kLevelsFile);
    if (! AtomicFile::write (
            target, [&text] (juce::OutputStream& out) { return out.write (text.getData(), text.getDataSize()); }, 0644,
            AtomicFile::Links::replace))
        log ("\tCould not write " + target.getFullPathName());
}

// ======================================================================
// Cloud results
// ======================================================================

CalibrationImport::Outcome CalibrationImport::matchTuneFit2 (const juce::File& json, juce::Array<juce::var>& entries)
{
    Outcome outcome;
    auto* group = setup.activeGroup();
    juce::var root;
    if (group == nullptr)
        outcome.failure = "no active group";
    else if (! json.existsAsFile())
        outcome.failure = "no result file " + json.getFullPathName();
    else if (const auto parsed = OutsideJson::parseFile (json, root); parsed.failed() || ! root.isObject() || root.isArray())
        outcome.failure = "the result file is not a JSON object"
                          + (parsed.failed() ? " (" + parsed.getErrorMessage() + ")" : juce::String());

    entries = speakerEntries (root);
    std::vector<bool> matched (setup.devices.size(), false);
    for (const auto& entry : entries)
    {
        const auto uid = uidOf (entry);
        for (size_t i = 0; i < setup.devices.size(); ++i)
            if (uid.isNotEmpty() && isImported (*setup.devices[i]) && setup.devices[i]->getSerialString() == uid)
            {
                matched[i] = true;
                ++outcome.applied;
            }
    }
    for (size_t i = 0; i < setup.devices.size(); ++i)
        if (isImported (*setup.devices[i]) && ! matched[i])
            outcome.missing.add (setup.devices[i]->getSerialString());
    if (! outcome.ok() && outcome.failure.isEmpty())
        outcome.failure = "no entry of the result names a unit of the group";
    return outcome;
}

CalibrationImport::Outcome CalibrationImport::checkTuneFit2Values (const juce::File& json)
{
    juce::Array<juce::var> entries;
    return matchTuneFit2 (json, entries);
}

CalibrationImport::Outcome CalibrationImport::setTuneFit2Values (const juce::File& json)
{
    juce::Array<juce::var> entries;
    const auto outcome = matchTuneFit2 (json, entries);
    if (! outcome.ok())
    {
        logOutcome ("Cloud TuneFit import", outcome);
        return outcome;
    }

    auto* group = setup.activeGroup();
    stampGroup (*group);
    for (const auto& entry : entries)
    {
        const auto uid = uidOf (entry);
        for (auto& d : setup.devices)
        {
            if (! isImported (*d))
                continue;
            stayOnline();
            if (uid.isNotEmpty() && d->getSerialString() == uid)
                d->model->SetTuneFit2Values (entry.clone());
        }
    }
    checkSymmetricalEQTOF();
    calculateLevels();
    resendImported();
    logOutcome ("Cloud TuneFit import", outcome);
    return outcome;
}

// ======================================================================
// Woofer-system results
// ======================================================================

CalibrationImport::Outcome CalibrationImport::setWooferExtensionCalValues()
{
    Outcome outcome;
    auto* group = setup.activeGroup();
    if (group == nullptr)
    {
        outcome.failure = "no active group";
        logOutcome ("LowReach import", outcome);
        return outcome;
    }

    // The woofer extension's file is the pair's result: a pair whose woofer
    // file the reader refuses (missing, not JSON, nested too deep, a
    // gateway's error page) is not applied at all, nothing of the woofer
    // extension or its main monitor changes, and both are named missing.
    // Its main monitor's file counts when it is a JSON object its reader
    // takes (that reader tells nothing).
    forEachWooferExtension ([&] (Device& d, DeviceModel* main, const juce::String& mainSerial) {
        auto& w = *d.model;
        // A measurement may still hold its flat gains; the user's come back first.
        if (auto* we = dynamic_cast<WooferExtensionGen2*> (&w))
            we->restoreMeasurementGains();

        stayOnline();
        const auto own = readWooferSystemFile (workFolder.getChildFile (d.getSerialString() + "_WS.txt"));
        WooferSystemResult checked;
        juce::MemoryInputStream check (own, false);
        if (! WooferSystemResult::read (check, checked))
        {
            // Neither unit of the pair takes anything: both are named.
            outcome.missing.addIfNotAlreadyThere (d.getSerialString());
            if (main != nullptr)
                outcome.missing.addIfNotAlreadyThere (mainSerial);
            stayOnline();
            return;
        }
        w.setBassExtensionMode (group->Group_BE_Mode, false);
        w.setBassExtensionXO (group->Group_BE_XOMax, false);
        juce::MemoryInputStream in (own, false);
        if (w.SetWooferExtensionCalValues (&in))
            ++outcome.applied;
        else
            outcome.missing.add (d.getSerialString());
        stayOnline();
        if (main == nullptr)
            return;

        stayOnline();
        const auto partner = readWooferSystemFile (workFolder.getChildFile (mainSerial + "_Main.txt"));
        juce::MemoryInputStream mainIn (partner, false);
        if (holdsJsonObject (mainIn) && mainIn.setPosition (0))
        {
            main->SetWooferExtensionCalValues (&mainIn);
            ++outcome.applied;
        }
        else
            outcome.missing.add (mainSerial);
        stayOnline();
    });

    resendGroup();
    if (! outcome.ok())
        outcome.failure = kNoWooferResult;
    logOutcome ("LowReach import", outcome);
    return outcome;
}

void CalibrationImport::resendGroup()
{
    stayOnline();
    stayOnline();
    for (auto& d : setup.devices)
    {
        stayOnline();
        if (d->model != nullptr && d->model->groupOn)
            d->model->setLoadAcousticSettings();
    }
    stayOnline();
}

// ======================================================================
// Giving a result back
// ======================================================================

CalibrationImport::Undo CalibrationImport::note()
{
    Undo undo;
    undo.group = setup.activeGroup();
    if (undo.group == nullptr)
        return undo;
    undo.calibratedBy = undo.group->calibratedBy;
    undo.calibrated = undo.group->Group_Calibrated;
    undo.videoDelay = undo.group->Video_Delay;
    for (auto& m : undo.group->models)
    {
        juce::MemoryOutputStream section;
        m->write (&section);
        undo.models.emplace_back (m.get(), section.getMemoryBlock());
    }
    return undo;
}

bool CalibrationImport::giveBack (const Undo& undo)
{
    // The group the import changed, active or not: the adapter's group key
    // may have changed the active group while the results were copied.
    // Compared by address only, so a group that has gone is never read.
    GroupModel* group = nullptr;
    for (auto& g : setup.groups)
        if (undo.group != nullptr && g.get() == undo.group)
            group = g.get();
    if (group == nullptr)
    {
        log ("\tThe imported result was not given back: its group is no longer in the setup");
        return false;
    }
    group->calibratedBy = undo.calibratedBy;
    group->Group_Calibrated = undo.calibrated;
    group->Video_Delay = undo.videoDelay;
    for (const auto& [model, section] : undo.models)
    {
        const bool stillThere = std::any_of (group->models.begin(), group->models.end(),
                                             [m = model] (const auto& own) { return own.get() == m; });
        if (! stillThere)
            continue;
        // The section as a setup file holds it: its "Class:" line, then what the model reads.
        juce::MemoryInputStream in (section, false);
        SetupField key, value;
        SetupText::splitLine (&in, &key, &value);
        model->read (&in);
    }
    // The units carry the active group's settings: the group's own again
    // while it is active; another group's, sent by the change to it, stay.
    if (setup.activeGroup() == group)
        resendGroup();
    log ("\tThe imported result was given back: the group and its units are as before the import");
    return true;
}

CalibrationImport::Outcome CalibrationImport::checkWooferExtensionCalValues()
{
    Outcome outcome;
    if (setup.activeGroup() == nullptr)
    {
        outcome.failure = "no active group";
        return outcome;
    }
    auto usable = [this] (const juce::String& fileName, bool extension) {
        const auto content = readWooferSystemFile (workFolder.getChildFile (fileName));
        juce::MemoryInputStream in (content, false);
        WooferSystemResult result;
        return extension ? WooferSystemResult::read (in, result) : holdsJsonObject (in);
    };
    forEachWooferExtension ([&] (Device& d, DeviceModel* main, const juce::String& mainSerial) {
        // Without the woofer extension's own result the pair is not applied.
        if (! usable (d.getSerialString() + "_WS.txt", true))
        {
            outcome.missing.addIfNotAlreadyThere (d.getSerialString());
            if (main != nullptr)
                outcome.missing.addIfNotAlreadyThere (mainSerial);
            return;
        }
        ++outcome.applied;
        if (main == nullptr)
            return;
        if (usable (mainSerial + "_Main.txt", false))
            ++outcome.applied;
        else
            outcome.missing.add (mainSerial);
    });
    if (! outcome.ok())
        outcome.failure = kNoWooferResult;
    return outcome;
}

void CalibrationImport::forEachWooferExtension (
    const std::function<void (Device& extension, DeviceModel* main, const juce::String& mainSerial)>& visit)
{
    for (auto& d : setup.devices)
    {
        if (d->model == nullptr || ! d->model->groupOn || d->model->className != "WooferExtensionGen2")
            continue;
        const auto partner = d->model->getSubwooferPhaseWith();
        DeviceModel* main = nullptr;
        for (auto& m : setup.devices)
            if (m->model != nullptr && partner.isNotEmpty() && m->model->getSerialString() == partner)
            {
                main = m->model;
                break;
            }
        visit (*d, main, partner);
    }
}
