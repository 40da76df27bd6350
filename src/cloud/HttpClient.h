#pragma once

#include <juce_core/juce_core.h>

// One HTTP GET as the cloud client needs it. `opened` is false when no
// connection (or no stream) could be made; status is 0 then.
struct HttpResponse
{
    bool opened = false;
    int status = 0;
    juce::String body;
};

class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse get (const juce::URL& url, int timeoutMs) = 0;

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
