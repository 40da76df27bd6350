#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// One HTTP exchange as the cloud client needs it. `opened` is false when no
// connection (or no stream) could be made; status is 0 then. `complete` is
// false when the body was cut short; `cut` says why. Only an exchange that
// `answered()` has a body to go by. The body is strict UTF-8 (a malformed
// sequence in the reply reads U+FFFD) and ends at a zero byte.
struct HttpResponse
{
    enum class Cut
    {
        none,
        broken,     // the connection failed or closed early
        deadline,   // the whole exchange took longer than its time allowed
        tooLarge,   // the body was larger than the exchange may hold
        aborted     // asked to stop (Cancel, shutdown)
    };

    bool opened = false;
    int status = 0;
    juce::String body;
    bool complete = true;
    Cut cut = Cut::none;

    bool answered() const { return opened && complete; }

    // For the log: why the exchange failed, empty when it did not.
    juce::String cutText() const
    {
        switch (cut)
        {
            case Cut::broken: return "the connection broke";
            case Cut::deadline: return "no whole reply within the time allowed";
            case Cut::tooLarge: return "the reply is larger than allowed";
            case Cut::aborted: return "stopped";
            case Cut::none: break;
        }
        return {};
    }
};

// Asks exchanges to stop, from any thread. Each exchange in progress is told
// at once (a connection that waits for its reply gives up), the one that
// asked looks at the flag between its steps, and a request not yet started
// is not sent. Several exchanges (on several threads) may follow one abort.
// The workers themselves always end on their own.
class HttpAbort
{
public:
    HttpAbort() = default;
    HttpAbort (const HttpAbort&) = delete;
    HttpAbort& operator= (const HttpAbort&) = delete;

    void abort()
    {
        std::lock_guard<std::mutex> g (lock);
        flag = true;
        for (auto& s : stoppers)
            if (s.second != nullptr)
                s.second();
    }

    bool aborted() const { return flag.load(); }

    // How an exchange in progress is stopped at once; an abort that came
    // first stops it right away. The token takes it off again: that waits
    // for a stop running on another thread, so the exchange's objects
    // outlive it.
    int addStopper (std::function<void()> stop)
    {
        std::lock_guard<std::mutex> g (lock);
        const int token = ++lastToken;
        stoppers.emplace_back (token, std::move (stop));
        if (flag && stoppers.back().second != nullptr)
            stoppers.back().second();
        return token;
    }

    void removeStopper (int token)
    {
        std::lock_guard<std::mutex> g (lock);
        for (auto i = stoppers.begin(); i != stoppers.end(); ++i)
            if (i->first == token)
            {
                stoppers.erase (i);
                return;
            }
    }

private:
    std::atomic<bool> flag { false };
    std::mutex lock;
    int lastToken = 0;
    std::vector<std::pair<int, std::function<void()>>> stoppers;
};

// While it lives, an abort of `from` (when given) also aborts `to`: one
// exchange can follow its job's Cancel and its client's shutdown at once.
class HttpAbortLink
{
public:
    HttpAbortLink (HttpAbort* from, HttpAbort& to) : source (from)
    {
        if (source != nullptr)
            token = source->addStopper ([&to] { to.abort(); });
    }
    ~HttpAbortLink()
    {
        if (source != nullptr)
            source->removeStopper (token);
    }
    HttpAbortLink (const HttpAbortLink&) = delete;
    HttpAbortLink& operator= (const HttpAbortLink&) = delete;

private:
    HttpAbort* source;
    int token = 0;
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

// Every exchange has a whole-request deadline: `timeoutMs` bounds the time
// from connecting to the last byte of the reply, however slowly a server
// sends. A reply held in memory is at most kMaxReplyBytes; a download at
// most the bytes its caller allows. Every exchange can be stopped through an
// HttpAbort.
class HttpClient
{
public:
    static constexpr juce::int64 kMaxReplyBytes = 2 * 1024 * 1024;

    virtual ~HttpClient() = default;
    virtual HttpResponse get (const juce::URL& url, int timeoutMs, HttpAbort* abort = nullptr) = 0;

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
    // arrived. A body of more than `maxBytes` is cut (`Cut::tooLarge`), and a
    // target left by an incomplete body is deleted.
    virtual HttpResponse download (const juce::URL& url, int timeoutMs, const juce::File& target,
                                   HttpAbort* abort, juce::int64 maxBytes);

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
    // alone (127.0.0.1, [::1], localhost, with or without a port).
    static bool isAllowed (const juce::URL& url)
    {
        const auto scheme = url.getScheme().toLowerCase();
        if (scheme == "https")
            return url.getDomain().isNotEmpty();
        if (scheme != "http")
            return false;
        const auto host = localHostOf (url.toString (false));
        return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
    }

    // The host of an "http://" address when its authority is a plain host
    // with an optional port ("[::1]" keeps its brackets), lower case; empty
    // otherwise (a user part, a stray character).
    static juce::String localHostOf (const juce::String& address)
    {
        const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
        int end = 0;
        while (end < rest.length() && ! juce::String ("/?#").containsChar (rest[end]))
            ++end;
        const auto authority = rest.substring (0, end).toLowerCase();
        juce::String host = authority, port;
        if (authority.startsWithChar ('['))
        {
            host = authority.upToFirstOccurrenceOf ("]", true, false);
            port = authority.fromFirstOccurrenceOf ("]", false, false);
        }
        else if (authority.containsChar (':'))
        {
            host = authority.upToFirstOccurrenceOf (":", false, false);
            port = authority.fromFirstOccurrenceOf (":", true, false);
        }
        const bool portOk = port.isEmpty() || (port.length() > 1 && port[0] == ':' && port.substring (1).containsOnly ("0123456789"));
        return portOk && ! host.containsChar ('@') ? host : juce::String();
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
