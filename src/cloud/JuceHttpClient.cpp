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

// Opens the exchange; `stream` is null when no connection was made.
std::unique_ptr<juce::WebInputStream> open (const juce::URL& url, bool post, const juce::String& headers,
                                            int timeoutMs, HttpAbort* abort, int& status)
{
    status = 0;
    if (! HttpClient::isAllowed (url) || aborted (abort))
        return {};
    auto stream = std::make_unique<juce::WebInputStream> (url, post);
    stream->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
    if (headers.isNotEmpty())
        stream->withExtraHeaders (headers);
    AbortListener listener (abort);
    const bool connected = stream->connect (&listener);
    status = stream->getStatusCode();
    if (! connected || stream->isError() || aborted (abort))
        return {};
    return stream;
}

HttpResponse exchange (const juce::URL& url, bool post, const juce::String& headers, int timeoutMs, HttpAbort* abort)
{
    HttpResponse r;
    auto stream = open (url, post, headers, timeoutMs, abort, r.status);
    if (stream == nullptr)
        return r;
    r.opened = true;
    juce::MemoryOutputStream body;
    r.complete = readBody (*stream, body, abort);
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
    auto stream = open (url, false, {}, timeoutMs, abort, r.status);
    if (stream == nullptr)
        return r;
    r.opened = true;
    if (r.status != 200)
        return r;   // an error page never becomes the file

    target.deleteFile();
    {
        juce::FileOutputStream out (target, 32768);
        r.complete = out.openedOk() && readBody (*stream, out, abort);
        out.flush();
        r.complete = r.complete && ! out.getStatus().failed();
    }
    if (! r.complete)
        target.deleteFile();
    return r;
}
