#pragma once

#include "CloudBackup.h"

#include <functional>

class CloudClient;
class MainController;

// The work of the cloud setup windows, run on their workers: opening a setup
// from the cloud (download and unpack; reading it is left to the caller on
// the message thread), saving the current setup there, and replacing one of
// the stored setups with it. Each returns its result word; `status` receives
// the translated text of each step. A job takes the controller's setup path
// once (through its lock) and packs, checks and names the upload by that one:
// an open queued before the window may land while the job runs, and must not
// send one setup's archive under the other's name.
class CloudSetupJobs
{
public:
    using Status = std::function<void (const juce::String&)>;

    CloudSetupJobs (MainController& controller, CloudClient& cloud);

    // "Success", "DownloadFailed" or "UnzipFailed". The local setup N is
    // replaced only after a whole, well-formed archive was unpacked.
    juce::String open (const juce::String& setupName, const Status& status, HttpAbort* abort = nullptr);

    // "success" when the upload was taken, else empty. "setup.zip" is
    // removed whatever happened.
    juce::String save (const Status& status, HttpAbort* abort = nullptr);

    // The entry E as listed ("Home.kvo"); with `copyFirst` the cloud copy goes
    // to the setup folder first. The current setup is packed and its archive
    // checked before the cloud copy is deleted. "success" when the upload was
    // taken; "DownloadFailed", "UnzipFailed" or "Success" (the copy was made)
    // or empty when a later step stopped.
    juce::String replace (const juce::String& entry, bool copyFirst, const Status& status, HttpAbort* abort = nullptr);

    // The current setup's name (its file name without extension), empty without a file.
    juce::String currentSetupName() const;

    // True when a copy of the entry would land on the current setup's own files.
    bool wouldOverwriteCurrent (const juce::String& entry) const;

    // The same for the setup file at `setupPath`.
    static juce::String setupNameOf (const juce::String& setupPath);
    bool wouldOverwrite (const juce::String& setupPath, const juce::String& entry) const;

    CloudBackup backup;

private:
    juce::File setupFolder() const;
    juce::File uploadArchive() const;
    juce::String download (const juce::String& setupName, const Status& status, HttpAbort* abort);
    // Packs the setup file at `setupPath` into "setup.zip" and reads the
    // archive back; no archive stays on failure.
    bool pack (const juce::String& setupPath, const Status& status);
    // Uploads "setup.zip" under the name of the setup at `setupPath`, then removes it.
    juce::String upload (const juce::String& setupPath, const Status& status, HttpAbort* abort);

    MainController& controller;
    CloudClient& cloud;
};
