#include "JuceHttpClient.h"

#include "outside/OutsideText.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using Cut = HttpResponse::Cut;

// Stops the upload of a body when the exchange is stopped.
struct AbortListener : juce::WebInputStream::Listener
{
    explicit AbortListener (HttpAbort& a) : abort (a) {}
    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return ! abort.aborted(); }
    HttpAbort& abort;
};

// Stops one exchange when its time is up, from a thread of its own: the
// stream's own time-outs only cover connecting and stalls, not a server that
// keeps sending a few bytes at a time. Whether the time is up is read from
// the clock: the stream's stall time-out (as long as the deadline, counted
// from later) may end the exchange before a busy machine has woken the
// watcher, and that end is the deadline's too.
class Deadline
{
public:
    Deadline (int timeoutMs, HttpAbort& stop)
        : until (std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (1, timeoutMs))),
          watcher ([this, &stop] {
              std::unique_lock<std::mutex> l (lock);
              if (! wake.wait_until (l, until, [this] { return done; }))
              {
                  expired = true;
                  l.unlock();
                  stop.abort();
              }
          })
    {
    }

    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> g (lock);
            done = true;
        }
        wake.notify_all();
        watcher.join();
    }

    bool hasExpired() const { return expired.load() || std::chrono::steady_clock::now() >= until; }

private:
    const std::chrono::steady_clock::time_point until;
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> expired { false };
    std::thread watcher;
};

// One exchange's stream with everything that may stop it: the caller's abort,
// and the deadline. Members go in reverse order: the deadline's thread ends
// first, then the stream stops listening, then the stream goes.
//
// The framework's stream may be cancelled from another thread, but its error
// and end-of-data questions read the connection handle that a cancel clears
// without taking the stream's own lock, and so does every call that first
// makes sure the stream is connected (the length, the status, a read); those
// questions and the cancel take `queryLock` here. The blocking read itself
// stays outside it, so a cancel never waits for a slow server (`readPiece`).
struct Exchange
{
    Exchange (const juce::URL& url, bool post, HttpAbort* callerAbort, int timeoutMs)
        : stream (url, post), link (callerAbort, stop), deadline (timeoutMs, stop)
    {
        token = stop.addStopper ([this] {
            std::lock_guard<std::mutex> g (queryLock);
            stream.cancel();
        });
    }

    bool exhausted()
    {
        std::lock_guard<std::mutex> g (queryLock);
        return stream.isExhausted();
    }

    bool failed()
    {
        std::lock_guard<std::mutex> g (queryLock);
        return stream.isError();
    }

    // After the connect these no longer block.
    juce::int64 totalLength()
    {
        std::lock_guard<std::mutex> g (queryLock);
        return stream.getTotalLength();
    }

    int statusCode()
    {
        std::lock_guard<std::mutex> g (queryLock);
        return stream.getStatusCode();
    }

    // The one call left outside the lock: the framework's read asks whether
    // the stream failed (the unlocked look at the handle) and then reads under
    // the stream's own lock, where a cancelled handle ends the read. Holding
    // `queryLock` here would make a cancel wait for the server.
    int readPiece (char* buffer, int bytes) { return stream.read (buffer, bytes); }

    ~Exchange() { stop.removeStopper (token); }

    // Why the exchange was cut, once it was.
    Cut cutReason (Cut otherwise) const
    {
        if (deadline.hasExpired())
            return Cut::deadline;
        return stop.aborted() ? Cut::aborted : otherwise;
    }

    juce::WebInputStream stream;
    std::mutex queryLock;
    HttpAbort stop;
    int token = 0;
    HttpAbortLink link;
    Deadline deadline;
};

// Reads the body piece by piece into `out`, looking at the stop between
// pieces and counting against the cap. `cut` says why it ended early.
bool readBody (Exchange& x, juce::OutputStream& out, juce::int64 maxBytes, Cut& cut)
{
    if (const auto announced = x.totalLength(); announced > maxBytes)
    {
        cut = Cut::tooLarge;   // not a byte of it is read
        return false;
    }
    juce::HeapBlock<char> buffer (32768);
    juce::int64 total = 0;
    while (! x.exhausted())
    {
        if (x.stop.aborted())
        {
            cut = x.cutReason (Cut::aborted);
            return false;
        }
        const int n = x.readPiece (buffer.get(), 32768);
        if (n < 0)
            break;
        total += n;
        if (total > maxBytes)
        {
            cut = Cut::tooLarge;
            return false;
        }
        if (n > 0 && ! out.write (buffer.get(), (size_t) n))
        {
            cut = Cut::broken;
            return false;
        }
        if (n == 0 && ! x.exhausted())
            break;
    }
    const auto expected = x.totalLength();
    if (x.failed() || ! x.exhausted() || (expected >= 0 && x.stream.getPosition() < expected))
    {
        cut = x.cutReason (Cut::broken);
        return false;
    }
    return true;
}

// Connects the stream; false when no connection was made (or it was stopped).
bool open (Exchange& x, const juce::URL& url, const juce::String& headers, int timeoutMs, HttpResponse& r)
{
    r.status = 0;
    if (! HttpClient::isAllowed (url) || x.stop.aborted())
    {
        r.cut = x.cutReason (Cut::none);
        return false;
    }
    x.stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
    if (headers.isNotEmpty())
        x.stream.withExtraHeaders (headers);
    AbortListener listener (x.stop);
    const bool connected = x.stream.connect (&listener);
    if (connected && ! x.failed() && ! x.stop.aborted())
    {
        r.status = x.statusCode();
        return true;
    }
    r.cut = x.cutReason (Cut::none);
    return false;
}

HttpResponse exchange (const juce::URL& url, bool post, const juce::String& headers, int timeoutMs, HttpAbort* abort)
{
    HttpResponse r;
    Exchange x (url, post, abort, timeoutMs);
    if (! open (x, url, headers, timeoutMs, r))
        return r;
    r.opened = true;
    juce::MemoryOutputStream body;
    r.complete = readBody (x, body, HttpClient::kMaxReplyBytes, r.cut);
    // A cut body is not handed on: nothing may take a part for the whole.
    // A body is strict UTF-8 before any string work sees it: the framework
    // steps over a character by its lead byte, so a reply ending in a cut
    // character would be read past its end.
    if (r.complete)
        r.body = OutsideText::replacingMalformed (static_cast<const char*> (body.getData()), body.getDataSize());
    return r;
}
} // namespace

HttpResponse JuceHttpClient::get (const juce::URL& url, int timeoutMs, HttpAbort* abort)
{
    return exchange (url, false, {}, timeoutMs, abort);
}

HttpResponse JuceHttpClient::postForm (const juce::URL& url, const HttpFields& fields, int timeoutMs, HttpAbort* abort)
{
    return exchange (url.withPOSTData (formBody (fields)), true,
                     "Content-Type: application/x-www-form-urlencoded", timeoutMs, abort);
}

HttpResponse JuceHttpClient::postMultipart (const juce::URL& url, const HttpFields& fields,
                                            const std::vector<HttpFilePart>& files, int timeoutMs, HttpAbort* abort)
{
    juce::MemoryBlock body;
    juce::String boundary;
    if (! multipartBody (fields, files, body, boundary))
        return {};
    return exchange (url.withPOSTData (body), true, "Content-Type: multipart/form-data; boundary=" + boundary,
                     timeoutMs, abort);
}

HttpResponse JuceHttpClient::download (const juce::URL& url, int timeoutMs, const juce::File& target, HttpAbort* abort,
                                       juce::int64 maxBytes)
{
    HttpResponse r;
    Exchange x (url, false, abort, timeoutMs);
    if (! open (x, url, {}, timeoutMs, r))
        return r;
    r.opened = true;
    if (r.status != 200)
        return r;   // an error page never becomes the file

    target.deleteFile();
    {
        juce::FileOutputStream out (target, 32768);
        r.complete = out.openedOk() && readBody (x, out, maxBytes, r.cut);
        out.flush();
        if (r.complete && out.getStatus().failed())
        {
            r.complete = false;
            r.cut = Cut::broken;
        }
    }
    if (! r.complete)
        target.deleteFile();
    return r;
}
