#pragma once

#include "HttpClient.h"

#include <functional>
#include <memory>

// Asks the cloud service for the newest published version of the application
// and says whether it is newer than the running one. The question is one GET
// of up to 5 s; callers on the message thread run it beside that thread
// (`runBeside`) and take the answer when it comes back.
class UpdateCheck
{
public:
    static constexpr const char* kScript = "getnewestrnx4version.php";
    static constexpr int kTimeoutMs = 5000;

    // "yes" when the service names a newer version than ownVersion, "no" when
    // it names the same or an older one, "" when it does not answer or answers
    // with anything but a version (digits and dots, blanks around them ignored).
    static juce::String isRNXUpdateAvailable (HttpClient& http, const juce::String& calibrationRoot,
                                              const juce::String& ownVersion);

    // True for a non-empty text of digits and dots only.
    static bool isVersionText (const juce::String& text);

    // Compares two version texts field by field, numerically (a missing field
    // counts as 0, fields of any length compare without overflow): > 0 when a
    // is newer, < 0 when older, 0 when equal. Both must be version texts.
    static int compareVersions (const juce::String& a, const juce::String& b);

    // What the About dialog shows, from one or two questions: "yes" at the
    // first answer; otherwise asked again, "no" then reads as up to date and
    // anything else as no connection.
    enum class Remark { updateAvailable, upToDate, noConnection };
    static Remark aboutRemark (const std::function<juce::String()>& ask);

    // A question running beside the message thread. Deleting the handle
    // before the answer comes means the answer is dropped; the worker itself
    // finishes on its own (it holds what it needs).
    class Pending
    {
    public:
        ~Pending();
        struct State;

    private:
        friend class UpdateCheck;
        std::shared_ptr<State> state;
    };

    // Runs job on a thread of its own and calls done with its result on the
    // message thread, unless the returned handle is gone by then.
    static std::unique_ptr<Pending> runBeside (std::function<juce::String()> job,
                                               std::function<void (const juce::String&)> done);

    // Waits up to timeoutMs for questions still running (shutdown); true when none is left.
    static bool waitForRunning (int timeoutMs);
};
