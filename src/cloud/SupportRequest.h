#pragma once

#include "HttpClient.h"

#include <functional>
#include <vector>

class Device;
class CloudClient;
class MainController;

// One support request to the support service, run on the support window's
// worker: the current setup packed when it is attached, the attachments
// uploaded, the caller's country and city looked up, and the request posted
// with its descriptive fields. Every step looks at the abort first, and each
// exchange looks at it while it sends and receives.
class SupportRequest
{
public:
    using Status = std::function<void (const juce::String&)>;

    static constexpr juce::int64 kMaxImageBytes = 15728640;   // 15 MB

    struct Content
    {
        juce::String attachMode;    // "DoNotAttach", "AttachSetup", "AttachImage", "AttachSetupAndImage"
        juce::String description;   // trimmed
        juce::String imagePath;     // used with an image only
    };

    SupportRequest (MainController& controller, CloudClient& cloud);

    // The result word: "CompressFailed", "UploadFailed", "ImageTooLarge",
    // "Cancelled", or the reply of the request ("MessageSent" on success,
    // "empty" when no answer came).
    juce::String send (const Content& content, const Status& status, HttpAbort* abort = nullptr);

    // "country/city" of the geolocation reply, "NotDetected/NotDetected"
    // without a usable one.
    juce::String location (HttpAbort* abort = nullptr);

    // Model, ": ", id, " - ", identity line and "<br/>" per unit in the group
    // (controllerMutex held when the units are the setup's).
    static juce::String devicesText (const std::vector<Device*>& devices);

    // What every request carries besides the description, as the support
    // page tells the user.
    static juce::String osText();

private:
    bool uploadAttachments (const Content& content, HttpAbort* abort);

    MainController& controller;
    CloudClient& cloud;
};
