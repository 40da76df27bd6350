/*
 * Runs a scriptable HTTP server for tests on a loopback port. run() accepts connections and gives
 * each a thread of its own, where serve() reads one request, logs it, asks answer() for a Reply
 * and sends it with its delays, cuts and stalls. The log, the routes, the scripted replies and the
 * held path are shared between those threads and the test under `lock`; handlers run under
 * `answering`, with `lock` released. Shutdown depends on the exit flag that the waits in serve()
 * poll, and on run() joining the connection threads before it returns.
 */
#include "LocalHttpServer.h"

#include "HangLimit.h"

#include <cerrno>
#include <csignal>
#include <sys/socket.h>

namespace sim
{
namespace
{
// name=value pairs joined by "&", decoded ("+" is a blank in a form).
juce::StringPairArray decodeFields (const juce::String& text)
{
    // StringPairArray ignores the case of keys by default and set() overwrites: "a=1&b=2&A=3"
    // leaves a=3 and b=2, in that order.
    juce::StringPairArray fields;
    for (const auto& pair : juce::StringArray::fromTokens (text, "&", ""))
    {
        // "a=1&&b=2" gives a blank token, which would otherwise become a field with no name.
        if (pair.isEmpty())
            continue;
        auto decode = [] (const juce::String& s) { return juce::URL::removeEscapeChars (s); };
        // The text is split before it is decoded, so an escaped "%26" or "%3D" stays inside its
        // value. A pair without "=" becomes a name with an empty value.
        fields.set (decode (pair.upToFirstOccurrenceOf ("=", false, false)),
                    decode (pair.fromFirstOccurrenceOf ("=", false, false)));
    }
    return fields;
}

juce::String formOrQuery (const LocalHttpServer::Request& r)
{
    // For a POST only the body counts: fields in the query of its URL are not found through
    // field().
    return r.method == "POST" ? r.body : r.query;
}
} // namespace

juce::String LocalHttpServer::Request::field (const juce::String& name) const
{
    if (contentType.startsWithIgnoreCase ("multipart/form-data"))
    {
        // Here the name must match exactly and the first text part wins, while the form branch
        // below ignores case and keeps the last value.
        for (const auto& p : parts())
            if (! p.isFile() && p.name == name)
                return p.data.toString();
        return {};
    }
    return decodeFields (formOrQuery (*this))[name];
}

juce::StringArray LocalHttpServer::Request::fieldNames() const
{
    if (contentType.startsWithIgnoreCase ("multipart/form-data"))
    {
        juce::StringArray names;
        // A name sent twice is listed twice here; decodeFields() would merge the two.
        for (const auto& p : parts())
            if (! p.isFile())
                names.add (p.name);
        return names;
    }
    return decodeFields (formOrQuery (*this)).getAllKeys();
}

// Walks the body from delimiter to delimiter. `at` stands on a delimiter at the top of the loop,
// and malformed input ends the walk with the parts found so far.
std::vector<LocalHttpServer::Request::Part> LocalHttpServer::Request::parts() const
{
    std::vector<Part> found;
    // The boundary may be quoted: both boundary=abc and boundary="abc" give the delimiter "--abc".
    const auto boundary = contentType.fromFirstOccurrenceOf ("boundary=", false, true).trim().unquoted();
    if (boundary.isEmpty())
        return found;
    // Built from `raw` with its length, not from `body`: a file part may hold zero bytes or bytes
    // that are not valid UTF-8.
    const std::string data (static_cast<const char*> (raw.getData()), raw.getSize());
    const std::string delimiter = "--" + boundary.toStdString();
    size_t at = data.find (delimiter);
    while (at != std::string::npos)
    {
        at += delimiter.size();
        // A delimiter followed by "--" closes the body.
        if (data.compare (at, 2, "--") == 0)
            break;
        at += 2;   // CR LF
        const auto headEnd = data.find ("\r\n\r\n", at);
        // The line break ahead of a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's data.
        const auto next = data.find ("\r\n" + delimiter, at);
        // On a torn body `at` may already lie past the end; find() then returns npos and the walk
        // stops here.
        if (headEnd == std::string::npos || next == std::string::npos || headEnd > next)
            break;
        Part part;
        const auto head = juce::String::fromUTF8 (data.data() + at, (int) (headEnd - at));
        for (const auto& line : juce::StringArray::fromLines (head))
        {
            if (line.startsWithIgnoreCase ("Content-Disposition:"))
            {
                part.name = line.fromFirstOccurrenceOf ("name=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
                // `name="file"; filename="a.zip"` gives "file" and "a.zip". Without a filename the
                // string stays empty, which is what makes isFile() false and the part a text
                // field.
                part.fileName = line.fromFirstOccurrenceOf ("filename=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            }
            else if (line.startsWithIgnoreCase ("Content-Type:"))
                part.contentType = line.fromFirstOccurrenceOf (":", false, false).trim();
        }
        part.data.append (data.data() + headEnd + 4, next - headEnd - 4);
        found.push_back (std::move (part));
        // Skips the CR LF only, so that `at` is on the delimiter's dashes again.
        at = next + 2;
    }
    return found;
}

LocalHttpServer::LocalHttpServer() : LocalHttpServer (Handler {}) {}

LocalHttpServer::LocalHttpServer (Handler h) : juce::Thread ("LocalHttpServer"), handler (std::move (h))
{
    // A client that gave up closes its end while a reply is on its way: the
    // write must fail, not end the test process.
    ::signal (SIGPIPE, SIG_IGN);
    // Port 0 lets the system pick a free port, so servers in parallel test runs do not collide. If
    // listening fails, `port` stays 0, isListening() is false and no thread starts.
    if (listener.createListener (0, "127.0.0.1"))
    {
        port = listener.getBoundPort();
        startThread();
    }
}

// The order matters. A held request waits on heldChanged and does not look at the exit flag, so it
// is released first; the flag then ends the polling loops in serve(). stopThread() waits for
// run(), which in turn joins the connection threads that still use this object.
LocalHttpServer::~LocalHttpServer()
{
    letAnswersGo();
    signalThreadShouldExit();
    listener.close();
    stopThread (10000);
}

juce::String LocalHttpServer::root() const { return "http://127.0.0.1:" + juce::String (port) + "/"; }

juce::String LocalHttpServer::servicePath (const juce::String& rest)
{
    return "/VarkeloCloud/CloudServices/1.2/" + rest;
}

void LocalHttpServer::route (const juce::String& path, Reply reply)
{
    // The reply is captured by value, so one Reply serves any number of requests.
    route (path, [reply] (const Request&) { return reply; });
}

void LocalHttpServer::route (const juce::String& path, Handler h)
{
    std::lock_guard<std::mutex> g (lock);
    // A later route for the same path replaces the earlier one, so a test can set up a whole
    // contract and then override single paths.
    routes[path] = std::move (h);
}

void LocalHttpServer::script (const juce::String& path, std::vector<Reply> replies)
{
    std::lock_guard<std::mutex> g (lock);
    // Replies are added behind those still queued: a second call extends the script, it does not
    // restart it.
    auto& queue = scripted[path];
    for (auto& r : replies)
        queue.push_back (std::move (r));
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    // Returns a copy taken under the lock, so the caller can walk it while further requests are
    // being logged.
    std::lock_guard<std::mutex> g (lock);
    return seen;
}

void LocalHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> g (lock);
    seen.clear();
}

void LocalHttpServer::speakAccountContract (const juce::String& emailAddress, const juce::String& password,
                                            const juce::String& loginId, const juce::String& screenName)
{
    route ("/", Reply { 200, "Varkelo Cloud Server" });
    route (servicePath ("CloudTunefit/ping.php"), Reply { 200, "success" });
    route (servicePath ("CloudTunefit/DbInsertUser_nonlogged.php"), Reply { 200, "42" });
    // A wrong address or password still gets status 200; only the empty sessionId tells the client
    // that the login failed. For loginId "7" a good login returns the session "s-7".
    route (servicePath ("Login/ruzidivizarizezu/userlogin.php"), [=] (const Request& r) {
        if (r.field ("emailAddress") != emailAddress || r.field ("password") != password)
            return Reply { 200, R"({"sessionId":"","user":{}})" };
        // DynamicObject is reference counted: the juce::var made from each raw pointer takes
        // ownership, so nothing is deleted by hand.
        auto* user = new juce::DynamicObject();
        user->setProperty ("loginId", loginId);
        user->setProperty ("emailAddress", emailAddress);
        user->setProperty ("screenName", screenName);
        auto* top = new juce::DynamicObject();
        top->setProperty ("sessionId", "s-" + loginId);
        top->setProperty ("user", juce::var (user));
        return Reply { 200, juce::JSON::toString (juce::var (top), true) };
    });
    route (servicePath ("Login/checking/getuserlogininfo.php"), [=] (const Request& r) {
        if (r.field ("login_id") != loginId)
            return Reply { 200, "UserDoesNotExist" };
        return Reply { 200, "17\r\n" + screenName + "\r\n" + emailAddress + "\r\n" };
    });
}

void LocalHttpServer::holdAnswersTo (const juce::String& path)
{
    std::lock_guard<std::mutex> g (lock);
    // One path is held at a time; a second call replaces the first.
    heldPath = path;
}

void LocalHttpServer::letAnswersGo()
{
    {
        std::lock_guard<std::mutex> g (lock);
        heldPath = {};
    }
    // Several requests may be waiting on the path, each on its own thread, hence notify_all().
    heldChanged.notify_all();
}

// Picks the reply in three stages: wait while the path is held, take the `answering` turn, then
// look up script, route and handler.
LocalHttpServer::Reply LocalHttpServer::answer (const Request& request)
{
    {
        std::unique_lock<std::mutex> g (lock);
        // This wait comes before `answering` is taken, so a held request does not keep other paths
        // from being answered. The result is ignored: after the hang limit the request is answered
        // as usual.
        heldChanged.wait_for (g, std::chrono::milliseconds (kHangLimitMs), [&] { return heldPath != request.path; });
    }
    std::lock_guard<std::mutex> one (answering);
    Handler routed;
    {
        std::lock_guard<std::mutex> g (lock);
        // A script that has run out leaves an empty queue behind, and the request falls through to
        // the route.
        if (auto s = scripted.find (request.path); s != scripted.end() && ! s->second.empty())
        {
            auto reply = s->second.front();
            s->second.pop_front();
            return reply;
        }
        if (auto r = routes.find (request.path); r != routes.end())
            routed = r->second;
    }
    if (routed != nullptr)
        return routed (request);
    if (handler != nullptr)
        return handler (request);
    return Reply { 404, "" };
}

void LocalHttpServer::run()
{
    while (! threadShouldExit())
    {
        reapConnections (false);
        // The 50 ms limit lets the loop see the exit flag and reap finished threads even when no
        // client connects.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;
        std::shared_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection == nullptr)
            continue;
        // The flag is shared because the Connection may move when the vector grows, while the
        // thread keeps writing to the same flag.
        auto done = std::make_shared<std::atomic<bool>> (false);
        connections.push_back ({ std::thread ([this, connection, done] {
                                     serve (*connection);
                                     done->store (true);
                                 }),
                                 done });
    }
    // A std::thread destroyed while joinable ends the process, so the remaining ones are joined
    // before the thread leaves.
    reapConnections (true);
}

void LocalHttpServer::reapConnections (bool all)
{
    for (auto c = connections.begin(); c != connections.end();)
    {
        // With `all` false only threads that have set `done` are joined, so the accept loop is
        // barely held up. With `all` true the join waits for threads still at work.
        if (all || c->done->load())
        {
            c->thread.join();
            c = connections.erase (c);
        }
        else
            ++c;
    }
}

// Returns true only when the socket is ready; a socket error, the peer limit or a stopping server
// gives false. The exit flag is checked every 100 ms.
bool LocalHttpServer::waitReady (juce::StreamingSocket& connection, bool forReading)
{
    for (int waited = 0; waited < kPeerWaitMs && ! threadShouldExit(); waited += 100)
    {
        const int ready = connection.waitUntilReady (forReading, 100);
        if (ready != 0)
            return ready == 1;
    }
    return false;
}

// Handles one request from first byte to close, on the connection's own thread.
void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    std::string received;
    char buffer[1024];
    // A client on a loaded machine (a sanitized build, a two-core runner) may
    // take seconds between its connect and its request: wait in short steps so
    // a stopping server still ends at once.
    auto readMore = [&] {
        if (! waitReady (connection, true))
            return false;
        const int n = connection.read (buffer, sizeof (buffer), false);
        // The socket was reported readable, so zero bytes here means that the client has closed
        // its end.
        if (n <= 0)
            return false;
        received.append (buffer, (size_t) n);
        return true;
    };

    size_t headEnd;
    // A client that leaves before the blank line after the headers is neither logged nor answered.
    while ((headEnd = received.find ("\r\n\r\n")) == std::string::npos)
        if (! readMore())
            return;

    const auto head = juce::String::fromUTF8 (received.data(), (int) headEnd);
    // Without a Content-Length header the body is taken as empty; a negative value counts as 0.
    size_t length = 0;
    for (const auto& line : juce::StringArray::fromLines (head))
        if (line.startsWithIgnoreCase ("Content-Length:"))
            length = (size_t) juce::jmax (0, line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue());
    // A body that breaks off is still logged and answered, with the bytes that came.
    while (received.size() < headEnd + 4 + length)
        if (! readMore())
            break;

    const auto requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);
    // "POST /a.php?x=1 HTTP/1.1" gives the target "/a.php?x=1", then the path "/a.php" and the
    // query "x=1". The path is not unescaped, so routes match it as sent.
    const auto target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
    Request request;
    request.method = requestLine.upToFirstOccurrenceOf (" ", false, false);
    request.path = target.upToFirstOccurrenceOf ("?", false, false);
    request.query = target.fromFirstOccurrenceOf ("?", false, false);
    // With a length of 10 and 6 bytes received this is 6; bytes beyond the stated length are
    // dropped.
    const auto bodyLength = juce::jmin (length, received.size() - headEnd - 4);
    request.body = juce::String::fromUTF8 (received.data() + headEnd + 4, (int) bodyLength);
    request.raw.append (received.data() + headEnd + 4, bodyLength);
    for (const auto& line : juce::StringArray::fromLines (head))
        if (line.startsWithIgnoreCase ("Content-Type:"))
            request.contentType = line.fromFirstOccurrenceOf (":", false, false).trim();
    {
        std::lock_guard<std::mutex> g (lock);
        // Logged before answer(), so a test can see a request while its answer is held or its
        // handler is still running.
        seen.push_back (request);
    }

    const Reply reply = answer (request);
    // A wait ends early when the client has gone: the next request is not held up.
    auto clientGone = [&connection] {
        char probe;
        // Readable with nothing to read means the connection has ended. A stray byte is swallowed
        // by the probe, which is harmless because no later step reads from this connection.
        return connection.waitUntilReady (true, 0) == 1 && connection.read (&probe, 1, false) <= 0;
    };
    auto pause = [this, &clientGone] (int ms) {
        for (int waited = 0; waited < ms && ! threadShouldExit() && ! clientGone(); waited += 10)
            juce::Thread::sleep (10);
    };
    pause (reply.delayMs);
    // Checked after the delay, so a reply with both delayMs and hangUp keeps the client waiting
    // first and then closes.
    if (reply.hangUp || threadShouldExit() || clientGone())
    {
        connection.close();
        return;
    }

    const auto body = reply.bytes.getSize() > 0
                          ? std::string (static_cast<const char*> (reply.bytes.getData()), reply.bytes.getSize())
                          : reply.body.toStdString();
    // Content-Length states the full body even when cutAfter shortens it: with 1000 bytes and
    // cutAfter 400 the client is promised 1000, gets 400 and sees a torn transfer.
    const juce::String headLines = "HTTP/1.1 " + juce::String (reply.status) + " X\r\nContent-Type: text/plain\r\n"
                                   + "Content-Length: " + juce::String ((int) body.size())
                                   + "\r\nConnection: close\r\n\r\n";
    // The socket does not block: a send takes what fits, the rest waits for
    // room. A client that has gone (a time-out) or a server that stops ends
    // the reply, never the test program (no SIGPIPE).
    auto sendAll = [this, &connection] (const char* data, size_t size) {
        int failures = 0;   // in a row: a full buffer fails once, a closed connection again and again
        while (size > 0)
        {
            if (threadShouldExit())
                return false;
            const auto written = ::send (connection.getRawSocketHandle(), data, juce::jmin (size, (size_t) 65536), MSG_NOSIGNAL);
            if (written <= 0)
            {
                if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false;
                // A full buffer or an interrupted call is retried once the socket has room again;
                // the count restarts with each successful send, so long replies do not use it up.
                if (++failures > 100 || ! waitReady (connection, false))
                    return false;
                continue;
            }
            failures = 0;
            data += written;
            size -= (size_t) written;
        }
        return true;
    };
    if (! sendAll (headLines.toRawUTF8(), headLines.getNumBytesAsUTF8()))
    {
        connection.close();
        return;
    }
    const size_t sent = reply.cutAfter >= 0 ? juce::jmin ((size_t) reply.cutAfter, body.size()) : body.size();
    // A rate of 50000 sends 5000 bytes every 100 ms. The floor of 1 keeps the loop moving: a rate
    // of 5 gives 5 / 10 = 0, and `at` would never advance.
    const size_t piece = reply.bytesPerSecond > 0 ? (size_t) juce::jmax (1, reply.bytesPerSecond / 10) : sent;
    // True once the stall is over, or from the start when none is wanted.
    bool stalled = reply.stallAfter < 0;
    for (size_t at = 0; at < sent && ! threadShouldExit();)
    {
        if (! stalled && at >= (size_t) reply.stallAfter)
        {
            stalled = true;
            pause (reply.stallMs);
        }
        size_t n = juce::jmin (piece, sent - at);
        // Ends the piece exactly at the stall point: with pieces of 5000 and stallAfter 7000 it
        // sends 5000, then 2000, pauses, and goes on with full pieces.
        if (! stalled)
            n = juce::jmin (n, (size_t) reply.stallAfter - at);
        if (! sendAll (body.data() + at, n))
            break;
        at += n;
        if (reply.bytesPerSecond > 0 && at < sent)
            pause (100);
    }
    connection.close();
}

juce::String LocalHttpServer::nestedJson (int depth)
{
    // A depth of 3 gives "[[[]]]".
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}

juce::MemoryBlock LocalHttpServer::filler (size_t size)
{
    juce::MemoryBlock block (size);
    block.fillWith ('x');
    return block;
}
} // namespace sim
