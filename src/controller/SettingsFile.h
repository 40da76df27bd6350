#pragma once

#include "SettingsStore.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// The settings file: an XML property set ("PROPERTIES" of "VALUE" name/val
// entries), one per user. It may hold a login, so it is written with mode
// 0600 in a folder of mode 0700, always through a temporary file and a
// rename. Values missing from it are looked up in a read-only computer-wide
// file when one is given. Every change is saved at once: settings change
// rarely, and none is lost when the application ends abnormally. A change
// also sends one asynchronous change message (a burst of writes is one message).
// A file that exists but cannot be read is never replaced (its keys would be
// lost): the run goes on with defaults and says so in the log. Its bytes are
// outside text: a malformed UTF-8 sequence reads as U+FFFD, never as some
// other character.
class SettingsFile : public juce::PropertySet, public SettingsStore, public juce::ChangeBroadcaster
{
public:
    explicit SettingsFile (const juce::File& file, const juce::File& readOnlyFallback = {});
    ~SettingsFile() override;

    // SettingsStore
    juce::String get (const juce::String& key, const juce::String& defaultValue = {}) const override;
    void set (const juce::String& key, const juce::String& value) override;

    // Writes the values now; false when the file could not be written (the
    // change is then tried again with the next one and when the object goes).
    bool save();
    bool needsToBeSaved() const { return unsaved; }
    const juce::File& getFile() const { return file; }
    // True when the file exists but could not be read: it is never written.
    bool isLeftUntouched() const { return leftUntouched; }
    // How often the file was written (each write is a synced rename).
    int timesWritten() const { return writes.load(); }

    // While it lives, changes of a settings file are kept in memory; when it
    // goes they are written once, with one change message. A dialog that
    // writes many keys per change costs one write. A property set that is no
    // settings file is left as it is.
    class Batch
    {
    public:
        explicit Batch (juce::PropertySet& settings);
        ~Batch();
        Batch (const Batch&) = delete;
        Batch& operator= (const Batch&) = delete;

    private:
        SettingsFile* file;
    };

protected:
    void propertyChanged() override;

private:
    // False when the file exists but cannot be read or parsed.
    static bool load (const juce::File& from, juce::PropertySet& into);

    const juce::File file;
    std::unique_ptr<juce::PropertySet> fallback;
    std::atomic<bool> unsaved { false };
    bool loading = false;
    int batchDepth = 0;   // message thread only, as every settings change
    std::atomic<int> writes { 0 };
    bool leftUntouched = false;
};
