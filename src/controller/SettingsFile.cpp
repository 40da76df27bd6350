#include "SettingsFile.h"

#include "AtomicFile.h"
#include "jobs/ControllerTasks.h"
#include "outside/OutsideText.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include <sys/stat.h>

namespace
{
bool pathExists (const juce::File& f)
{
    struct stat st {};
    return f.getFullPathName().isNotEmpty() && ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& f, const juce::File& readOnlyFallback)
    : juce::PropertySet (true), file (f)
{
    if (readOnlyFallback.existsAsFile())
    {
        fallback = std::make_unique<juce::PropertySet> (true);
        load (readOnlyFallback, *fallback);
        setFallbackPropertySet (fallback.get());
    }
    loading = true;
    if (pathExists (file) && ! load (file, *this))
    {
        // Writing would replace the user's keys with our defaults: the file
        // is left as it is and this run keeps its changes in memory only.
        leftUntouched = true;
        juce::Logger::writeToLog ("The settings file " + file.getFullPathName()
                                  + " cannot be read: running with default settings and leaving the file untouched.");
    }
    loading = false;
}

SettingsFile::~SettingsFile()
{
    finishWrites();
    if (state->unsaved && givenUp)
        juce::Logger::writeToLog ("The settings' last changes are not written: their folder did not answer at the "
                                  "quit: " + file.getFullPathName());
    else if (state->unsaved)
        save();
}

void SettingsFile::writeBeside()
{
    beside = true;
}

void SettingsFile::writeInPlaceFromNow()
{
    beside = false;
    finishWrites();
}

bool SettingsFile::writtenWithin (int boundMs)
{
    struct Reached
    {
        std::mutex lock;
        std::condition_variable changed;
        bool reached = false;
    };
    auto mark = std::make_shared<Reached>();
    {
        std::lock_guard<std::mutex> g (writerLock);
        if (writer != nullptr)
            writer->post ([mark] {
                std::lock_guard<std::mutex> m (mark->lock);
                mark->reached = true;
                mark->changed.notify_all();
            });
        else
            mark->reached = true;
    }
    std::unique_lock<std::mutex> m (mark->lock);
    return mark->changed.wait_for (m, std::chrono::milliseconds (boundMs), [&mark] { return mark->reached; });
}

bool SettingsFile::landedWithin (int boundMs)
{
    return writtenWithin (boundMs) && ! state->unsaved && ! leftUntouched;
}

bool SettingsFile::writeInPlaceFromNow (int boundMs)
{
    if (writtenWithin (boundMs))
    {
        writeInPlaceFromNow();
        return true;
    }
    givenUp = true;
    juce::Logger::writeToLog ("The settings were not written within " + juce::String (boundMs) + " ms at the quit: "
                              "their folder does not answer; the write is left and the program ends: "
                              + file.getFullPathName());
    std::unique_ptr<ControllerTasks> left;
    {
        std::lock_guard<std::mutex> g (writerLock);
        left = std::move (writer);
    }
    // Ended by itself once the disk answers (its queue run), waited for by
    // nobody.
    std::thread ([left = std::move (left)]() mutable { left.reset(); }).detach();
    return false;
}

void SettingsFile::finishWrites()
{
    std::unique_ptr<ControllerTasks> ended;
    {
        std::lock_guard<std::mutex> g (writerLock);
        ended = std::move (writer);
    }
    ended.reset();   // runs what is queued, then ends
}

bool SettingsFile::writesPending() const
{
    std::lock_guard<std::mutex> g (writerLock);
    return writer != nullptr && writer->busy();
}

void SettingsFile::afterWrites (std::function<void()> then)
{
    {
        std::lock_guard<std::mutex> g (writerLock);
        if (writer != nullptr && writer->busy())
        {
            writer->post ([] {}, std::move (then));
            return;
        }
    }
    then();
}

bool SettingsFile::load (const juce::File& from, juce::PropertySet& into)
{
    if (! pathExists (from))
        return true;
    juce::FileInputStream in (from);
    if (! in.openedOk() || from.isDirectory())
        return false;
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data);
    if (in.getStatus().failed())
        return false;
    // The file is outside bytes (edited by hand, written by another
    // program): the framework would read a malformed sequence as some other
    // character, so each one becomes U+FFFD here and a value that held one
    // reads as what it is. A file of our own is strict UTF-8 and reads as written.
    auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }
    const auto text = OutsideText::replacingMalformed (bytes, size);
    if (text.trim().isEmpty())
        return true; // an empty file holds no keys to lose
    auto xml = juce::parseXMLIfTagMatches (text, "PROPERTIES");
    if (xml == nullptr)
        return false;
    into.restoreFromXml (*xml);
    return true;
}

juce::String SettingsFile::get (const juce::String& key, const juce::String& defaultValue) const
{
    return getValue (key, defaultValue);
}

void SettingsFile::set (const juce::String& key, const juce::String& value)
{
    setValue (key, value);
}

void SettingsFile::propertyChanged()
{
    if (loading)
        return;
    state->unsaved = true;
    if (batchDepth > 0)
        return;
    saveForChange();
    sendChangeMessage();
}

SettingsFile::Batch::Batch (juce::PropertySet& settings) : file (dynamic_cast<SettingsFile*> (&settings))
{
    if (file != nullptr)
        ++file->batchDepth;
}

SettingsFile::Batch::~Batch()
{
    if (file == nullptr || --file->batchDepth > 0 || ! file->state->unsaved)
        return;
    file->saveForChange();
    file->sendChangeMessage();
}

std::shared_ptr<const juce::XmlElement> SettingsFile::takeValues()
{
    const juce::ScopedLock sl (getLock());
    state->unsaved = false;
    return createXml ("PROPERTIES");
}

bool SettingsFile::save()
{
    if (leftUntouched)
        return false;
    const auto values = takeValues();
    return write (file, *values, *state);
}

void SettingsFile::saveForChange()
{
    if (givenUp)
    {
        juce::Logger::writeToLog ("A settings change is not written: their folder did not answer at the quit: "
                                  + file.getFullPathName());
        return;
    }
    if (! beside)
    {
        save();
        return;
    }
    if (leftUntouched)
        return;
    // The values of this change, copied now: a later change posts its own,
    // which replaces this write while it still waits last in the queue.
    std::lock_guard<std::mutex> g (writerLock);
    if (writer == nullptr)
        writer = std::make_unique<ControllerTasks> ("RNXSettings");
    writer->post (
        [to = file, values = takeValues(), written = state, hook = beforeEachWrite] {
            if (hook)
                hook();
            write (to, *values, *written);
        },
        {}, ControllerTasks::Options { "settingsFile:" + file.getFullPathName() });
}

bool SettingsFile::write (const juce::File& file, const juce::XmlElement& values, WriteState& state)
{
    // Only the owner may read the folder and the file: it may hold a login.
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && folder.createDirectory().wasOk())
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    DiskFailure failure;
    const bool ok = AtomicFile::write (
        file,
        [&values] (juce::OutputStream& out) {
            values.writeTo (out);
            return true;
        },
        0600, AtomicFile::Links::follow, &failure);
    if (! ok)
    {
        // Tried again with the next change and when the object goes.
        state.unsaved = true;
        juce::Logger::writeToLog ("The settings could not be written to " + file.getFullPathName() + " ("
                                  + (failure.known() ? failure.text() : juce::String ("the disk gave no reason"))
                                  + "): the changes are kept in memory and written with the next one.");
    }
    else
    {
        ++state.writes;
    }
    return ok;
}
