#pragma once

#include "SettingsStore.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class ControllerTasks;

// The settings file: an XML property set ("PROPERTIES" of "VALUE" name/val
// entries), one per user. It may hold a login, so it is written with mode
// 0600 in a folder of mode 0700, always through a temporary file and a
// rename. Values missing from it are looked up in a read-only computer-wide
// file when one is given. Every change is saved at once: settings change
// rarely, and none is lost when the application ends abnormally. In the
// program the write runs beside, on a thread of the settings' own
// ("RNXSettings", writeBeside), in the order of the changes: a settings
// folder that does not answer never holds up the task thread's work (a
// setup's save). The values are copied at the change, and a write still
// waiting last in the queue is replaced by the newer one, so a burst is one
// write of the latest values and never an older one after a newer. What is
// in memory is what readers see. A
// change also sends one asynchronous change message (a burst of writes is one
// message).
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

    // Writes the values now, on the calling thread; false when the file could
    // not be written (the change is then tried again with the next one and
    // when the object goes).
    bool save();
    bool needsToBeSaved() const { return state->unsaved; }

    // From now on each change is written on the settings' own thread (made
    // at the first change), a failed write logged with the path. The
    // shutdown calls `writeInPlaceFromNow`, which runs what is queued and
    // ends that thread: a change after it is written where it is made, and
    // what is left unsaved when the object goes is written then.
    void writeBeside();
    void writeInPlaceFromNow();
    // The same within `boundMs` (the program's end): true when what was
    // queued has been written and the thread ended. False when a write did
    // not end within it (its folder does not answer): logged with the path,
    // the thread left to end by itself once the disk answers, and no write
    // of the settings is made from then on (a change after it, and the last
    // save when the object goes, are logged and left), so the end waits for
    // nothing more on that disk.
    bool writeInPlaceFromNow (int boundMs);
    // Waits at most `boundMs` for the writes queued beside now (the
    // shutdown's look at what it recorded): true when they ended and every
    // change is on the disk; the writes go on beside either way.
    bool landedWithin (int boundMs);
    // True while a write is queued or running beside (its folder may not
    // answer); `afterWrites` runs `then` on the message thread once what is
    // queued now has been written (at once when nothing is).
    bool writesPending() const;
    void afterWrites (std::function<void()> then);
    // Runs what is queued beside and ends the thread; later changes are
    // still written beside, on a new one (tests).
    void finishWrites();
    // Called on the writing thread before each write (a test holds a write
    // there, as a disk that does not answer does).
    std::function<void()> beforeEachWrite;
    const juce::File& getFile() const { return file; }
    // True when the file exists but could not be read: it is never written.
    bool isLeftUntouched() const { return leftUntouched; }
    // How often the file was written (each write is a synced rename).
    int timesWritten() const { return state->writes.load(); }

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
    // What a write beside shares with the object, which may go first.
    struct WriteState
    {
        std::atomic<bool> unsaved { false };
        std::atomic<int> writes { 0 };
    };

    // False when the file exists but cannot be read or parsed.
    static bool load (const juce::File& from, juce::PropertySet& into);
    // Whether the writes queued beside now ended within `boundMs`.
    bool writtenWithin (int boundMs);
    static bool write (const juce::File& file, const juce::XmlElement& values, WriteState& state);
    // The values as they are now; from here they count as saved.
    std::shared_ptr<const juce::XmlElement> takeValues();
    // A change's write: beside when asked for, else here.
    void saveForChange();

    const juce::File file;
    std::unique_ptr<juce::PropertySet> fallback;
    const std::shared_ptr<WriteState> state = std::make_shared<WriteState>();
    bool loading = false;
    int batchDepth = 0;   // message thread only, as every settings change
    std::atomic<bool> beside { false };
    // A write did not end within the end's bound: nothing more is written.
    std::atomic<bool> givenUp { false };
    mutable std::mutex writerLock;
    std::unique_ptr<ControllerTasks> writer;   // writerLock
    bool leftUntouched = false;
};
