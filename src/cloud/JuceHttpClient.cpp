#include "JuceHttpClient.h"

namespace
{
// Stops the upload of a body when the exchange is aborted.
struct AbortListener : juce::WebInputStream::Listener
{
    explicit AbortListener (HttpAbort* a) : abort (a) {}
    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return abort == nullptr || ! abort->aborted(); }
    HttpAbort* abort;
};

bool aborted (HttpAbort* abort) { return abort != nullptr && abort->aborted(); }

// Reads the body piece by piece into `out`, looking at the abort between pieces.
bool readBody (juce::WebInputStream& stream, juce::OutputStream& out, HttpAbort* abort)
{
    juce::HeapBlock<char> buffer (32768);
    while (! stream.isExhausted())
    {
        if (aborted (abort))
            return false;
        const int n = stream.read (buffer.get(), 32768);
        if (n < 0)
            return false;
        if (n > 0 && ! out.write (buffer.get(), (size_t) n))
            return false;
        if (n == 0 && ! stream.isExhausted())
            return false;
    }
    if (stream.isError())
        return false;
    const auto expected = stream.getTotalLength();
    return expected < 0 || stream.getPosition() >= expected;
}

// While it lives, an abort cancels the stream at once; it goes before the stream.
struct StopOnAbort
{
    StopOnAbort (HttpAbort* a, juce::WebInputStream& stream) : abort (a)
    {
        if (abort != nullptr)
            abort->setStopper ([&stream] { stream.cancel(); });
    }
    ~StopOnAbort()
    {
        if (abort != nullptr)
            abort->setStopper ({});
    }
    HttpAbort* abort;
};

// Connects the stream; false when no connection was made (or it was aborted).
bool open (juce::WebInputStream& stream, const juce::URL& url, const juce::String& headers, int timeoutMs,
           HttpAbort* abort, int& status)
{
    status = 0;
    if (! HttpClient::isAllowed (url) || aborted (abort))
        return false;
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
    if (headers.isNotEmpty())
        stream.withExtraHeaders (headers);
    AbortListener listener (abort);
    const bool connected = stream.connect (&listener);
    status = stream.getStatusCode();
    return connected && ! stream.isError() && ! aborted (abort);
}

HttpResponse exchange (const juce::URL& url, bool post, const juce::String& headers, int timeoutMs, HttpAbort* abort)
{
    HttpResponse r;
    juce::WebInputStream stream (url, post);
    StopOnAbort stop (abort, stream);
    if (! open (stream, url, headers, timeoutMs, abort, r.status))
        return r;
    r.opened = true;
    juce::MemoryOutputStream body;
    r.complete = readBody (stream, body, abort);
    r.body = body.toUTF8();
    return r;
}
} // namespace

HttpResponse JuceHttpClient::get (const juce::URL& url, int timeoutMs)
{
    return exchange (url, false, {}, timeoutMs, nullptr);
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

HttpResponse JuceHttpClient::download (const juce::URL& url, int timeoutMs, const juce::File& target, HttpAbort* abort)
{
    HttpResponse r;
    juce::WebInputStream stream (url, false);
    StopOnAbort stop (abort, stream);
    if (! open (stream, url, {}, timeoutMs, abort, r.status))
        return r;
    r.opened = true;
    if (r.status != 200)
        return r;   // an error page never becomes the file

    target.deleteFile();
    {
        juce::FileOutputStream out (target, 32768);
        r.complete = out.openedOk() && readBody (stream, out, abort);
        out.flush();
        r.complete = r.complete && ! out.getStatus().failed();
    }
    if (! r.complete)
        target.deleteFile();
    return r;
}
