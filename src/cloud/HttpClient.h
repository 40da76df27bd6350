#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// One HTTP exchange as the cloud client needs it. `opened` is false when no
// connection (or no stream) could be made; status is 0 then. `complete` is
// false when the body was cut short (a broken connection, an abort).
struct HttpResponse
{
    bool opened = false;
    int status = 0;
    juce::String body;
    bool complete = true;
};

// Asks a running exchange to stop, from any thread. The exchange in progress
// is told at once (a connection that waits for its reply gives up), the one
// that asked looks at the flag between its steps, and a request not yet
// started is not sent. The worker itself always ends on its own.
class HttpAbort
{
public:
    void abort()
    {
        std::lock_guard<std::mutex> g (lock);
        flag = true;
        if (stopper != nullptr)
            stopper();
    }

    bool aborted() const { return flag.load(); }

    // The exchange in progress says how it is stopped at once, and clears it
    // (empty) before it ends; an abort that came first stops it right away.
    void setStopper (std::function<void()> stop)
    {
        std::lock_guard<std::mutex> g (lock);
        stopper = std::move (stop);
        if (flag && stopper != nullptr)
            stopper();
    }

private:
    std::atomic<bool> flag { false };
    std::mutex lock;
    std::function<void()> stopper;
};

// Text fields of a form or a multipart body, in the order they are sent.
using HttpFields = std::vector<std::pair<juce::String, juce::String>>;

// One file of a multipart body: sent under `field`, named `fileName`.
struct HttpFilePart
{
    juce::String field;
    juce::File file;
    juce::String fileName;
    juce::String mimeType;
};

class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse get (const juce::URL& url, int timeoutMs) = 0;

    // POST of the fields as a URL-encoded form (each name and value
    // percent-encoded, joined by "&").
    virtual HttpResponse postForm (const juce::URL& url, const HttpFields& fields, int timeoutMs,
                                   HttpAbort* abort = nullptr);

    // POST of multipart/form-data: the text fields first, then the files,
    // each file's bytes unchanged.
    virtual HttpResponse postMultipart (const juce::URL& url, const HttpFields& fields,
                                        const std::vector<HttpFilePart>& files, int timeoutMs,
                                        HttpAbort* abort = nullptr);

    // GET whose body is streamed into `target` (never held whole in memory),
    // only when the status is 200; `target` is not created otherwise. The
    // response's body stays empty; `complete` tells whether the whole body
    // arrived. A target left by an incomplete body is deleted.
    virtual HttpResponse download (const juce::URL& url, int timeoutMs, const juce::File& target,
                                   HttpAbort* abort = nullptr);

    // name=value pairs, each percent-encoded, joined by "&".
    static juce::String formBody (const HttpFields& fields)
    {
        juce::String body;
        for (const auto& field : fields)
        {
            if (body.isNotEmpty())
                body << "&";
            body << percentEncode (field.first) << "=" << percentEncode (field.second);
        }
        return body;
    }

    // The multipart body with its boundary, or false when a file cannot be
    // read. A file name's quote, backslash and line breaks are percent-encoded
    // so that no name can end its part header; the boundary appears in no
    // text field.
    static bool multipartBody (const HttpFields& fields, const std::vector<HttpFilePart>& files,
                               juce::MemoryBlock& body, juce::String& boundary);

    // Only https leaves the computer; plain http is allowed to this computer
    // alone (127.0.0.1, ::1, localhost).
    static bool isAllowed (const juce::URL& url)
    {
        const auto scheme = url.getScheme().toLowerCase();
        if (scheme == "https")
            return url.getDomain().isNotEmpty();
        if (scheme != "http")
            return false;
        const auto host = url.getDomain().toLowerCase();
        return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
    }

    // Every byte of the UTF-8 text except the unreserved letters, digits and
    // "-._~" as %XX, so no value can add a field or change the address.
    static juce::String percentEncode (const juce::String& value)
    {
        static const char* const hex = "0123456789ABCDEF";
        juce::String out;
        const char* utf8 = value.toRawUTF8();
        for (size_t i = 0, n = value.getNumBytesAsUTF8(); i < n; ++i)
        {
            const auto c = (unsigned char) utf8[i];
            const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                    || c == '-' || c == '.' || c == '_' || c == '~';
            if (unreserved)
                out << (char) c;
            else
                out << '%' << hex[c >> 4] << hex[c & 15];
        }
        return out;
    }

    // base + "?" + name=value pairs joined by "&", each name and value
    // percent-encoded, in the order given.
    static juce::String withQuery (const juce::String& base,
                                   std::initializer_list<std::pair<juce::String, juce::String>> fields)
    {
        juce::String address = base;
        const char* separator = "?";
        for (const auto& field : fields)
        {
            address << separator << percentEncode (field.first) << "=" << percentEncode (field.second);
            separator = "&";
        }
        return address;
    }

    // The address exactly as written: the framework would otherwise split and
    // re-escape its query on its own terms.
    static juce::URL exactUrl (const juce::String& address) { return juce::URL::createWithoutParsing (address); }

    // The address without its query or fragment: what may be written to the log.
    static juce::String withoutQuery (const juce::String& address)
    {
        return address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    }
};
