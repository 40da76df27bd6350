/*
 * Compares the version the service names with the application's own, and runs such questions on
 * detached threads whose answers return through the message queue. A worker and its handle share
 * one State: the handle's destructor clears it under the lock, and the queued reply checks it
 * under the same lock before calling back. A count of running workers lets shutdown wait for them.
 */
#include "UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
std::atomic<int> running { 0 };

// One dotted field without its leading zeros ("" for 0).
juce::String significant (const juce::String& field)
{
    int i = 0;
    while (i < field.length() && field[i] == '0')
        ++i;
    return field.substring (i);
}
} // namespace

bool UpdateCheck::isVersionText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.");
}

// With "4.10" against "4.9" the second fields are "10" and "9", and the longer one wins: 1. "4.2"
// against "4.2.0" gives 0, because an index past the end reads as an empty text, which is also
// what "0" becomes without its zeros.
int UpdateCheck::compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray fa, fb;
    fa.addTokens (a, ".", "");
    fb.addTokens (b, ".", "");
    const int fields = juce::jmax (fa.size(), fb.size());
    for (int i = 0; i < fields; ++i)
    {
        // Digits only: the longer number without leading zeros is the larger,
        // numbers of one length compare as text.
        const auto x = significant (fa[i]);
        const auto y = significant (fb[i]);
        if (x.length() != y.length())
            return x.length() > y.length() ? 1 : -1;
        const int c = x.compare (y);
        if (c != 0)
            return c > 0 ? 1 : -1;
    }
    return 0;
}

juce::String UpdateCheck::isRNXUpdateAvailable (HttpClient& http, const juce::String& calibrationRoot,
                                                const juce::String& ownVersion)
{
    const juce::String address = calibrationRoot + kScript;
    const juce::URL url (address);
    if (calibrationRoot.isEmpty() || ! HttpClient::isAllowed (url))
        return {};

    const auto r = http.get (url, kTimeoutMs);
    if (! r.answered())
    {
        juce::Logger::writeToLog ("Using URL " + HttpClient::withoutQuery (address) + " failed!");
        return {};
    }

    // A reply is a version or nothing: an error page, a line of text or
    // stray characters do not count as an answer.
    const auto newest = r.body.trim();
    if (! isVersionText (newest) || ! isVersionText (ownVersion))
        return {};
    return compareVersions (newest, ownVersion) > 0 ? "yes" : "no";
}

// Unless the first answer is "yes", ask runs twice, so an ask that waits for a time-out holds the
// caller for two of them.
UpdateCheck::Remark UpdateCheck::aboutRemark (const std::function<juce::String()>& ask)
{
    if (ask() == "yes")
        return Remark::updateAvailable;
    return ask() == "no" ? Remark::upToDate : Remark::noConnection;
}

//==============================================================================
struct UpdateCheck::Pending::State
{
    std::mutex lock;
    bool wanted = true;
    std::function<void (const juce::String&)> done;
};

UpdateCheck::Pending::~Pending()
{
    std::lock_guard<std::mutex> g (state->lock);
    state->wanted = false;
    state->done = nullptr;
}

std::unique_ptr<UpdateCheck::Pending> UpdateCheck::runBeside (std::function<juce::String()> job,
                                                              std::function<void (const juce::String&)> done)
{
    auto pending = std::unique_ptr<Pending> (new Pending());
    pending->state = std::make_shared<Pending::State>();
    pending->state->done = std::move (done);

    // Counted before the thread exists, so that a waitForRunning right after this call cannot miss
    // it.
    ++running;
    std::thread ([state = pending->state, job = std::move (job)]
    {
        const auto answer = job != nullptr ? job() : juce::String();
        juce::MessageManager::callAsync ([state, answer]
        {
            // The callback is copied out and called after the lock is released: done may delete
            // the Pending handle, whose destructor locks this same non-recursive mutex.
            std::function<void (const juce::String&)> reply;
            {
                std::lock_guard<std::mutex> g (state->lock);
                if (state->wanted)
                    reply = state->done;
            }
            if (reply != nullptr)
                reply (answer);
        });
        // The answer is only queued by now; a count of 0 does not mean that done has run.
        --running;
    }).detach();
    return pending;
}

bool UpdateCheck::waitForRunning (int timeoutMs)
{
    // Looks every 10 ms: with a timeout of 25 and a busy worker it gives up at waited = 30, after
    // three sleeps.
    for (int waited = 0; running.load() > 0; waited += 10)
    {
        if (waited >= timeoutMs)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
