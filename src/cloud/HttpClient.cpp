/*
 * Holds the parts of the client that need no network. The base class answers each optional request
 * with a default response, so a subclass overrides just the requests it can really make. The
 * multipart builder is shared by such subclasses: it settles a boundary first, then writes text
 * fields, files and the closing line.
 */
#include "HttpClient.h"

// A client without a way to post or download answers as if there were no connection.
HttpResponse HttpClient::postForm (const juce::URL&, const HttpFields&, int, HttpAbort*) { return {}; }

HttpResponse HttpClient::postMultipart (const juce::URL&, const HttpFields&, const std::vector<HttpFilePart>&, int,
                                        HttpAbort*)
{
    return {};
}

HttpResponse HttpClient::download (const juce::URL&, int, const juce::File&, HttpAbort*, juce::int64) { return {}; }

bool HttpClient::multipartBody (const HttpFields& fields, const std::vector<HttpFilePart>& files,
                                juce::MemoryBlock& body, juce::String& boundary)
{
    // The percent sign is replaced first, or the signs added by the later steps would be escaped
    // again: a quote becomes %22, while a literal %22 becomes %2522.
    auto headerSafe = [] (const juce::String& name) {
        return name.replace ("%", "%25").replace ("\"", "%22").replace ("\\", "%5C").replace ("\r", "%0D").replace ("\n", "%0A");
    };

    juce::Random random;
    for (;;)
    {
        boundary = "----rnx" + juce::String::toHexString (random.nextInt64()) + juce::String::toHexString (random.nextInt64());
        bool clash = false;
        for (const auto& field : fields)
            clash = clash || field.second.contains (boundary);
        if (! clash)
            break;
    }

    body.reset();
    juce::MemoryOutputStream out (body, false);
    for (const auto& field : fields)
        out << "--" << boundary << "\r\nContent-Disposition: form-data; name=\"" << headerSafe (field.first)
            << "\"\r\n\r\n" << field.second << "\r\n";
    for (const auto& part : files)
    {
        juce::FileInputStream in (part.file);
        if (! in.openedOk())
            return false;
        out << "--" << boundary << "\r\nContent-Disposition: form-data; name=\"" << headerSafe (part.field)
            << "\"; filename=\"" << headerSafe (part.fileName) << "\"\r\n";
        if (part.mimeType.isNotEmpty())
            out << "Content-Type: " << part.mimeType << "\r\n";
        out << "\r\n";
        const auto length = in.getTotalLength();
        // A file that shrinks or fails while being read gives fewer bytes than its length, and the
        // whole body is given up.
        if (out.writeFromInputStream (in, -1) != length)
            return false;
        out << "\r\n";
    }
    out << "--" << boundary << "--\r\n";
    out.flush();
    return true;
}
