/*
 * Simulates a USB adapter and the units on its network behind the HID interface. Output reports
 * written by the host are collected into a frame, decoded, logged and dispatched by address to all
 * units, the adapter or one unit; the answers are encoded, split into input reports and queued in
 * the inbox, from which reads take them. Tests steer this with scripted captures, lost reports,
 * refused writes, unplugging and a modelled bus time. One recursive mutex guards the shared state,
 * which lets handlers call back into the network while a frame is being handled. The private
 * helpers rely on their caller holding it, and the waits on the bus or for input let it go, so the
 * plug state is checked again after them.
 */
#include "SimNetwork.h"

#include "SimFrameCodec.h"

#include "controller/DeviceModelFactory.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

namespace sim
{
namespace
{
const char* const kAdapterPath = "sim:adapter";
constexpr uint16_t kAdapterVendor = 0x1781;
constexpr uint16_t kAdapterProduct = 0x0E39;

// An open handle, tied to the plug generation at its opening. After an unplug its reads and writes
// return -1, even once the adapter is back, so the host has to open it again. It refers to the
// network, which must outlive it.
class SimHidDevice : public HidDevice
{
public:
    SimHidDevice (SimNetwork& n, int gen) : network (n), generation (gen) {}
    int write (const uint8_t* data, size_t length) override { return network.deviceWrite (generation, data, length); }
    int read (uint8_t* data, size_t length, int timeoutMs) override
    {
        return network.deviceRead (generation, data, length, timeoutMs);
    }
    int setNonBlocking (bool) override { return 0; }

private:
    SimNetwork& network;
    int generation;
};

// Status 0x09 accepts a frame; a refusal carries 0x01 in the same place.
Bytes ack (uint8_t address) { return { address, 0x09 }; }

// Drops the older half once a record holds twice the frames it keeps: a new
// frame costs amortised constant time, however long the records run.
template <typename T>
void keepNewest (std::vector<T>& record, size_t frames)
{
    // Zero frames means no limit. With 100, the record grows to 200 entries and is then cut to the
    // newest 100 in one go.
    if (frames > 0 && record.size() >= 2 * frames)
        record.erase (record.begin(), record.end() - (std::ptrdiff_t) frames);
}
} // namespace

namespace
{
// Without a guard the returned lock is empty and holds nothing. The mutex is recursive, so a
// decoder that already runs under the network's lock can use the unit's accessors.
std::unique_lock<std::recursive_mutex> holdGuard (std::recursive_mutex* guard)
{
    return guard != nullptr ? std::unique_lock<std::recursive_mutex> (*guard) : std::unique_lock<std::recursive_mutex>();
}
} // namespace

// Searches from the newest frame back and returns an empty frame when none matches. Frames already
// trimmed by keepNewest can't be found.
Bytes SimUnit::last (uint8_t command) const
{
    const auto held = holdGuard (guard);
    for (auto it = received.rbegin(); it != received.rend(); ++it)
        if (it->size() > 1 && (*it)[1] == command)
            return *it;
    return {};
}

int SimUnit::count (uint8_t command) const
{
    const auto held = holdGuard (guard);
    return (int) std::count_if (received.begin(), received.end(),
                                [command] (const Bytes& f) { return f.size() > 1 && f[1] == command; });
}

// Gives 0 both for a missing key and for a stored zero; stateOr with another fallback tells the
// two apart.
double SimUnit::value (const std::string& key) const
{
    const auto held = holdGuard (guard);
    const auto it = state.find (key);
    return it != state.end() ? it->second : 0.0;
}

std::vector<Bytes> SimUnit::frames() const
{
    const auto held = holdGuard (guard);
    return received;
}

SimNetwork::SimNetwork() : start (std::chrono::steady_clock::now()) {}
SimNetwork::~SimNetwork() = default;

int SimNetwork::init() { return 0; }

std::vector<HidDeviceInfo> SimNetwork::enumerate (uint16_t vendorId, uint16_t productId)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    // Counted before the checks, so looks for other devices or at an unplugged adapter count as
    // well.
    ++enumerations;
    if (! plugged || vendorId != kAdapterVendor || productId != kAdapterProduct)
        return {};
    HidDeviceInfo info;
    info.path = kAdapterPath;
    info.vendorId = kAdapterVendor;
    info.productId = kAdapterProduct;
    info.serialNumber = L"SIM0001";
    return { info };
}

std::unique_ptr<HidDevice> SimNetwork::open (const std::string& path)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    if (! plugged || openFails || path != kAdapterPath)
        return nullptr;
    ++opens;
    // A new handle starts without input reports or half a frame left over from the one before.
    inbox.clear();
    assembling.clear();
    return std::make_unique<SimHidDevice> (*this, plugGeneration);
}

// An unknown model string leaves the class name empty and so falls through to "2".
std::string typeCodeOf (const std::string& model)
{
    auto choice = DeviceModelFactory::forModelString (model);
    const juce::String cls = choice.model != nullptr ? choice.model->className : juce::String();
    if (cls.startsWith ("Subwoofer") || cls == "KXSubwooferGen1")
        return "1";
    if (cls.startsWith ("Threeway"))
        return "3";
    if (cls == "WooferExtensionGen2")
        return "4";
    if (cls.startsWith ("AesEbu"))
        return "9";
    return "2";
}

SimUnit& SimNetwork::addUnit (uint32_t id, const std::string& model)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    SimUnit u;
    // Ids travel in frames as three bytes, so only the low 24 bits are kept. unitById compares
    // with this masked value.
    u.id = id & 0xFFFFFF;
    u.model = model;
    u.typeCode = typeCodeOf (model);
    u.identity39 = "TYP-" + u.typeCode + ";MOD-" + model + ";SW-1.0;HW-1;BLD-100";
    // Lets the unit's own accessors take the network's lock, so a test thread can read while the
    // host's thread writes.
    u.guard = &lock;
    unitList.push_back (std::move (u));
    return unitList.back();
}

SimUnit* SimNetwork::unitById (uint32_t id)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    for (auto& u : unitList)
        if (u.id == id)
            return &u;
    return nullptr;
}

// Address 0 marks a unit that has not been assigned one, so asking for it finds nothing.
SimUnit* SimNetwork::unitAt (int address)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    for (auto& u : unitList)
        if (u.present && u.address == address && address != 0)
            return &u;
    return nullptr;
}

// The copy is made under the lock, so its fields belong to one moment. An unknown id gives a
// default unit.
SimUnit SimNetwork::snapshot (uint32_t id) const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    for (const auto& u : unitList)
        if (u.id == id)
            return u;
    return {};
}

std::vector<SimUnit*> SimNetwork::units()
{
    std::lock_guard<std::recursive_mutex> g (lock);
    std::vector<SimUnit*> all;
    for (auto& u : unitList)
        all.push_back (&u);
    return all;
}

void SimNetwork::onCommand (uint8_t command, Handler handler)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    auto previous = handlers.find (command);
    if (previous == handlers.end())
    {
        // The first handler for a command is stored as it is; later ones are wrapped around it
        // below.
        handlers[command] = std::move (handler);
        return;
    }
    // Families share command bytes: a frame the newer handler leaves alone
    // (returns false) goes on to the one registered before it.
    Handler before = std::move (previous->second);
    // The new closure owns both handlers, so a third registration wraps the pair and the newest is
    // asked first.
    previous->second = [first = std::move (handler), before = std::move (before)] (SimNetwork& n, SimUnit& u,
                                                                                   const Bytes& f, Bytes& reply) {
        if (first (n, u, f, reply))
            return true;
        // The newer handler may have begun a reply before declining; the older one must start from
        // an empty one.
        reply.clear();
        return before (n, u, f, reply);
    };
}

SimNetwork::Handler SimNetwork::commandHandler (uint8_t command) const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    const auto it = handlers.find (command);
    return it == handlers.end() ? Handler {} : it->second;
}

// Replaces a handler registered before for the command, unlike onCommand, which chains them.
void SimNetwork::onAdapterCommand (uint8_t command, AdapterHandler handler)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    adapterHandlers[command] = std::move (handler);
}

void SimNetwork::onBroadcast (uint8_t command, BroadcastHandler handler)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    broadcastHandlers[command] = std::move (handler);
}

void SimNetwork::unplug()
{
    std::lock_guard<std::recursive_mutex> g (lock);
    plugged = false;
    // Handles opened so far carry the old number and stay dead after replug. The notification
    // below wakes a waiting read, which then returns -1.
    ++plugGeneration;
    inbox.clear();
    assembling.clear();
    inputArrived.notify_all();
}

void SimNetwork::replug()
{
    std::lock_guard<std::recursive_mutex> g (lock);
    plugged = true;
}

bool SimNetwork::isPlugged() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return plugged;
}

// Zero fails the next write, 2 lets two through and fails the third. The counter ends at -1, which
// is off, so one call fails one write.
void SimNetwork::failWriteOfChunk (int k)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    failChunkIn = k;
}

// Counts input reports, not messages: a reply that fills two reports needs 2 to vanish whole.
// Audio reports of a capture bypass this counter.
void SimNetwork::dropNextReplyReports (int n)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    dropReplies = n;
}

void SimNetwork::setReplyLatencyMs (int ms)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    latencyMs = ms;
}

void SimNetwork::setOpenFails (bool fails)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    openFails = fails;
}

// Zero or less switches the model off. The lag is cleared so that lateness measured under the old
// setting isn't made up under the new one.
void SimNetwork::setBusModel (double msPerReport)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    busMsPerReport = msPerReport;
    lagMs = 0;
}

// Scales reply latency and read time-outs: at 0.1 a time-out of 1000 ms lasts 100 ms, at 0 it ends
// at once. The bus time per report is not scaled.
void SimNetwork::setTimeScale (double scale)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    timeScale = std::max (0.0, scale);
}

std::vector<LogEntry> SimNetwork::log() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return entries;
}

std::vector<Bytes> SimNetwork::sentFrames() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    std::vector<Bytes> frames;
    for (const auto& e : entries)
        if (e.direction == LogEntry::toNetwork)
            frames.push_back (e.frame);
    return frames;
}

// Takes no lock itself, since sentFrames() returns a copy made under it.
std::vector<Bytes> SimNetwork::sentFrames (uint8_t address, uint8_t command) const
{
    std::vector<Bytes> frames;
    for (auto& f : sentFrames())
        if (f.size() > 1 && f[0] == address && f[1] == command)
            frames.push_back (f);
    return frames;
}

std::vector<std::string> SimNetwork::hostErrors() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return errors;
}

// Empties the log alone; the units' received frames and the host errors stay.
void SimNetwork::clearLog()
{
    std::lock_guard<std::recursive_mutex> g (lock);
    entries.clear();
}

void SimNetwork::keepNewestFrames (size_t frames)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    newestFrames = frames;
    keepNewest (entries, frames);
    for (auto& u : unitList)
        keepNewest (u.received, frames);
}

int SimNetwork::enumerationCount() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return enumerations;
}

int SimNetwork::openCount() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return opens;
}

int SimNetwork::reportsWritten() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return written;
}

int SimNetwork::reportsRead() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return read;
}

int SimNetwork::timeoutsWaited() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return timeouts;
}

double SimNetwork::timeoutMsWaited() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return waitedMs;
}

// Read from an atomic without the lock, so a test can poll it closely without holding up the
// host's calls.
uint32_t SimNetwork::lastMasterGain() const
{
    return masterGain.load (std::memory_order_acquire);
}

double SimNetwork::lastMasterGainAtMs() const
{
    return masterGainAtMs.load (std::memory_order_acquire);
}

double SimNetwork::nowMs() const
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

std::chrono::steady_clock::time_point SimNetwork::timePointAt (double ms) const
{
    return start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double, std::milli> (ms));
}

SimNetwork::HostTime SimNetwork::hostTime() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return host;
}

// Takes effect with the next read or write; a call already under way keeps the choice it made on
// entry.
void SimNetwork::measureHostCpu (bool measure)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    measuresCpu = measure;
}

double SimNetwork::threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

SimNetwork::HostCall::~HostCall()
{
    // A negative entry value means that CPU time was not being measured when the call began.
    if (enteredCpuMs >= 0)
        network.host.cpuInCallsMs += threadCpuMs() - enteredCpuMs;
    const double now = network.nowMs();
    network.host.inCallsMs += now - enteredMs;
    // Remembers how late the call returned against its modelled end, so the next one can start
    // that much earlier on the bus's time line. The clamp keeps a long stall from being made up
    // without limit. Calls without a modelled end leave the lag alone.
    if (modelledEndMs >= 0 && network.busMsPerReport > 0)
        network.lagMs = std::clamp (now - modelledEndMs, 0.0, kMaxLagMs);
}

// Waits for the bus time of one report and returns its modelled end, or -1 when the model is off.
double SimNetwork::occupyBus()
{
    if (busMsPerReport <= 0)
        return -1;
    // The report starts when the host asks for it, on the bus's time line:
    // what the simulator was late with before is made up here.
    busFreeAtMs = std::max (busFreeAtMs, nowMs() - lagMs) + busMsPerReport;
    // With 1 ms per report, a bus free at 100 ms, the clock at 100.2 and a lag of 0.2, the report
    // starts at 100 and ends at 101. Kept in a local because another call can move busFreeAtMs
    // while the lock is released.
    const double endMs = busFreeAtMs;
    // The wait for the bus lets the lock go, as the adapter's own bus time
    // holds nothing of the host's: a capture's thousands of reports would
    // otherwise keep it for seconds, and nothing could read a unit meanwhile.
    // A sleep ends some 0.05-0.3 ms late, which the next report makes up;
    // a wait shorter than that could never be made up, so it spins.
    // (The caller holds the lock once: deviceWrite and deviceRead.)
    if (endMs - nowMs() > 0.25)
    {
        lock.unlock();
        std::this_thread::sleep_until (timePointAt (endMs));
        lock.lock();
    }
    else
        while (nowMs() < endMs)
            std::this_thread::yield();
    host.busLateMs += nowMs() - endMs;
    return endMs;
}

void SimNetwork::logFrame (LogEntry::Direction d, const Bytes& frame)
{
    LogEntry e;
    e.ms = nowMs();
    e.direction = d;
    e.frame = frame;
    entries.push_back (std::move (e));
    keepNewest (entries, newestFrames);
}

void SimNetwork::receive (SimUnit& unit, const Bytes& frame)
{
    unit.received.push_back (frame);
    keepNewest (unit.received, newestFrames);
}

int SimNetwork::deviceWrite (int generation, const uint8_t* data, size_t length)
{
    // Taken before the lock, so time spent waiting for it counts as part of the call.
    const double entered = nowMs(), enteredCpu = measuresCpu ? threadCpuMs() : -1.0;
    std::lock_guard<std::recursive_mutex> g (lock);
    // Declared after the lock guard and therefore destroyed before it: the destructor updates
    // shared totals while the lock is still held.
    HostCall call { *this, entered, enteredCpu };
    if (! plugged || generation != plugGeneration)
        return -1;
    call.modelledEndMs = occupyBus();
    if (! plugged || generation != plugGeneration)
        return -1;   // unplugged while the report was on the bus
    ++written;

    // The report counts as written although it fails. When it isn't the frame's last, the flag
    // stays set so that the remaining chunks are collected and then thrown away.
    if (failChunkIn >= 0 && failChunkIn-- == 0)
    {
        chunkFailedInFrame = true;
        // The adapter never saw this chunk; a frame it belonged to is lost.
        const bool last = length > 1 && (data[1] & 0x80) != 0;
        if (last)
        {
            assembling.clear();
            chunkFailedInFrame = false;
        }
        return -1;
    }

    // A report is a zero report id, a count byte and 63 payload bytes. Format errors are recorded
    // for hostErrors(), while the write itself still reports success.
    if (length != 65 || data[0] != 0)
    {
        errors.push_back ("output report of " + std::to_string (length) + " bytes or with a report id");
        return (int) length;
    }
    // The low seven bits count the payload and the top bit marks the last chunk. A 70-byte frame
    // takes two reports, with 0x3F for 63 bytes and then 0x87 for the last 7, so a chunk before
    // the last has to be full.
    const int count = data[1] & 0x7F;
    const bool last = (data[1] & 0x80) != 0;
    if (count == 0 || count > 63 || (! last && count != 63))
    {
        errors.push_back ("bad count byte " + std::to_string (data[1]));
        return (int) length;
    }
    for (int i = count; i < 63; ++i)
        if (data[2 + i] != 0)
        {
            errors.push_back ("last report not padded with zeros");
            break;
        }
    assembling.insert (assembling.end(), data + 2, data + 2 + count);
    if (! last)
        return (int) length;

    Bytes frame;
    // The swap also empties the buffer, so the next chunk starts a new frame whichever way this
    // one ends.
    frame.swap (assembling);
    if (chunkFailedInFrame)
    {
        chunkFailedInFrame = false;
        return (int) length;   // a torn frame: the network never sees it
    }

    Bytes message;
    std::string error;
    if (! decodeFrame (frame, message, error))
    {
        errors.push_back (error);
        return (int) length;
    }
    // Logged before it is handled, so a request stands ahead of its reply in the log.
    logFrame (LogEntry::toNetwork, message);
    handleFrame (message);
    return (int) length;
}

// Needs the lock held by the caller. The notification wakes a read waiting on an empty inbox.
void SimNetwork::queueRaw (const Bytes& report, double availableAtMs)
{
    Pending p;
    p.report = report;
    p.availableAtMs = availableAtMs;
    inbox.push_back (std::move (p));
    inputArrived.notify_all();
}

// Puts a raw report in the inbox without framing it or writing it to the log.
void SimNetwork::injectInputReport (const Bytes& report)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    queueRaw (report, nowMs());
}

void SimNetwork::queueReply (const Bytes& message)
{
    if (message.empty())
        return;
    // Logged before reports are dropped, so the log shows what was answered even when the host
    // doesn't get it.
    logFrame (LogEntry::toHost, message);
    const double at = nowMs() + latencyMs * timeScale;
    for (auto& r : toInputReports (encodeFrame (message)))
    {
        if (dropReplies > 0)
        {
            --dropReplies;
            continue;
        }
        queueRaw (r, at);
    }
}

// The first byte picks the path: 0xFF goes to all units, 0xF0 assigns an address by id, 1 is the
// adapter itself and other values address a unit. A frame for an address nobody holds gets no
// answer, so the host runs into its time-out.
void SimNetwork::handleFrame (const Bytes& m)
{
    const uint8_t address = m[0];
    const uint8_t command = m[1];

    if (address == 0xFF)
    {
        if (command == 0xFE)
        {
            for (auto& u : unitList)
            {
                // One unit without an address answers per query, the first in the list that isn't
                // silent. Once the host has given it an address, the next query brings out the
                // next one.
                if (! u.present || u.address != 0)
                    continue;
                if (u.silentFrames > 0)
                {
                    --u.silentFrames;
                    continue;
                }
                queueReply ({ 0x00, 0x09, (uint8_t) (u.id >> 16), (uint8_t) (u.id >> 8), (uint8_t) u.id });
                break;
            }
            return;
        }
        // Addresses are cleared before the frame is recorded, so the units' decoders below already
        // see address 0.
        if (command == 0x03)
            for (auto& u : unitList)
                u.address = 0;
        if (command == 0x1F && m.size() >= 5)
        {
            // The time is stored before the gain: a reader that loads the gain first and then the
            // time gets a time no older than that gain.
            masterGainAtMs.store (nowMs(), std::memory_order_release);
            masterGain.store (((uint32_t) m[2] << 16) | ((uint32_t) m[3] << 8) | m[4], std::memory_order_release);
        }
        // Every unit takes a broadcast as its own frame: its decoders follow
        // it (a level, a group mode, the measurement switch cleared for all),
        // and nobody answers. A capture is only ever asked of one unit.
        const bool captureAsked = command == 0x05 && m.size() > 2 && m[2] == 0x05;
        const auto decoder = captureAsked ? handlers.end() : handlers.find (command);
        for (auto& u : unitList)
            if (u.present)
            {
                receive (u, m);
                if (decoder != handlers.end())
                {
                    // Decoders may fill a reply, but it is discarded, as nobody answers a
                    // broadcast.
                    Bytes unanswered;
                    decoder->second (*this, u, m, unanswered);
                }
            }
        auto h = broadcastHandlers.find (command);
        if (h != broadcastHandlers.end())
            h->second (*this, m);
        return;
    }

    if (address == 0xF0)
    {
        if (command == 0x02 && m.size() >= 6)
        {
            // The id spans bytes 2 to 4, high byte first, and byte 5 is the new address. A silent
            // or ignoring unit returns without an acknowledgement and keeps its old address.
            const uint32_t id = ((uint32_t) m[2] << 16) | ((uint32_t) m[3] << 8) | m[4];
            for (auto& u : unitList)
            {
                if (u.id != id || ! u.present)
                    continue;
                if (u.silentFrames > 0)
                {
                    --u.silentFrames;
                    return;
                }
                if (u.ignoresAssignment)
                    return;
                u.address = m[5];
                receive (u, m);
                queueReply (ack (0xF0));
                return;
            }
        }
        return;
    }

    if (address == 1)
    {
        if (! adapterAnswers)
            return;
        // Checked ahead of the registered adapter handlers, so a carrier frame doesn't reach them.
        if (command == 0x15 && m.size() > 8 && m[2] == 0x05 && m[3] == 0x0B)
        {
            deliverCarrier (m);
            queueReply (ack (1));
            return;
        }
        Bytes reply;
        auto h = adapterHandlers.find (command);
        if (h != adapterHandlers.end() && h->second (*this, m, reply))
        {
            queueReply (reply);
            return;
        }
        reply = ack (1);
        // The poll's acknowledgement has the prepared records appended to it.
        if (command == 0x08)
            reply.insert (reply.end(), adapterPollRecords.begin(), adapterPollRecords.end());
        queueReply (reply);
        return;
    }

    SimUnit* u = nullptr;
    for (auto& candidate : unitList)
        if (candidate.present && candidate.address == address)
            u = &candidate;
    if (u == nullptr)
        return;
    // A silent frame is neither recorded as received nor decoded, as if the unit had not heard it.
    if (u->silentFrames > 0)
    {
        --u->silentFrames;
        return;
    }
    receive (*u, m);

    // Captures skip the command handlers, because they answer with a stream of raw reports instead
    // of one message.
    if (command == 0x05 && m.size() > 2 && m[2] == 0x05)
    {
        queueCapture (m, u->id);
        return;
    }

    Bytes reply;
    auto h = handlers.find (command);
    // A handler that returns true with an empty reply keeps the unit silent, since queueReply
    // sends nothing for it.
    if (h != handlers.end() && h->second (*this, *u, m, reply))
    {
        queueReply (reply);
        return;
    }

    reply = ack (address);
    if (command == 0x39)
    {
        for (char c : u->identity39)
            reply.push_back ((uint8_t) c);
        reply.push_back (0x00);   // the identity text carries one extra trailing byte
    }
    queueReply (reply);
}

void SimNetwork::deliverCarrier (const Bytes& m)
{
    // The adapter's two-generator carrier: [01][15][05][0B][00][00][0F][A0],
    // then twice a length byte and a sealed frame [address][command][payload]
    // [CRC-16 high, low] (no flag, no escaping). The adapter hands both frames
    // to their units together and answers for them; the units' own replies
    // go nowhere.
    size_t at = 8;
    for (int n = 0; n < 2; ++n)
    {
        // Four bytes are the least an inner frame can have: address, command and two CRC bytes.
        // With a length of 10 at index 8, the frame fills bytes 9 to 18 and the next length byte
        // is at 19.
        if (at >= m.size() || m[at] < 4 || at + 1 + m[at] > m.size())
        {
            errors.push_back ("generator carrier cut short");
            return;
        }
        const Bytes inner (m.begin() + (long) at + 1, m.begin() + (long) (at + 1 + m[at]));
        // Moved on before the CRC check, so a bad first frame doesn't keep the second from being
        // found.
        at += 1 + (size_t) m[at];
        const size_t body = inner.size() - 2;
        const uint16_t sent = (uint16_t) ((inner[body] << 8) | inner[body + 1]);
        if (crc16 (inner.data(), body) != sent)
        {
            errors.push_back ("generator carrier: inner frame with a wrong CRC");
            continue;
        }
        const Bytes frame (inner.begin(), inner.begin() + (long) body);
        for (auto& u : unitList)
            if (u.present && u.address == frame[0])
            {
                receive (u, frame);
                Bytes ignored;
                auto h = handlers.find (frame[1]);
                if (h != handlers.end())
                    h->second (*this, u, frame, ignored);
            }
    }
}

CaptureScript Recording::script() const
{
    CaptureScript s;
    s.refuse = kind == Kind::refused;
    s.audioReports = audioReports;
    if (kind == Kind::lost)
        s.dropReports = 10;
    // A 1 kHz tone whose crest (every 48th frame, a quarter period in) is the
    // largest whole value not above the peak asked for; the second channel
    // is the link's silence.
    const double amplitude = std::floor (32767.0 * std::pow (10.0, peakDb / 20.0));
    // The amplitude is captured by value, so the script can outlive the recording. At phase 12 it
    // is used directly, which keeps the crest free of rounding in the sine.
    s.sample = [amplitude] (int i) {
        const int phase = i % 48;
        const double v = amplitude * std::sin (2.0 * 3.14159265358979323846 * phase / 48.0);
        return (int16_t) std::lround (phase == 12 ? amplitude : v);
    };
    return s;
}

// Replaces takes still waiting for the unit. One is used up per capture, whatever its kind.
void SimNetwork::scriptRecordings (uint32_t unitId, std::vector<Recording> takes)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    auto& q = recordings[unitId];
    q.assign (takes.begin(), takes.end());
}

void SimNetwork::recordEverySweep (const Recording& take)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    recordsEverySweep = true;
    everySweep = take;
}

int SimNetwork::capturesOf (uint32_t unitId) const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    auto it = captures.find (unitId);
    return it != captures.end() ? it->second : 0;
}

// Armed here, the hold begins when the next capture is asked for, and the bound runs from then.
// Reads wait meanwhile, so a test can act in the middle of a capture.
void SimNetwork::holdNextCapture (std::chrono::milliseconds bound)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    captureHold = CaptureHold::armed;
    captureHoldBound = bound;
}

bool SimNetwork::captureHeld() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return captureHold == CaptureHold::holding;
}

bool SimNetwork::releaseCapture()
{
    std::lock_guard<std::recursive_mutex> g (lock);
    // False tells the test that no capture was being held, either because none had begun or
    // because a read had already let it go at the bound.
    const bool held = captureHold == CaptureHold::holding;
    captureHold = CaptureHold::none;
    captureLetGo.notify_all();
    return held;
}

void SimNetwork::queueCapture (const Bytes& m, uint32_t unitId)
{
    ++captures[unitId];
    if (captureHold == CaptureHold::armed)
    {
        captureHold = CaptureHold::holding;
        captureHoldEnd = std::chrono::steady_clock::now() + captureHoldBound;
    }
    auto it = recordings.find (unitId);
    // The unit's own scripted takes come first, then the take set for all sweeps, and last the
    // network's general capture script.
    if (it != recordings.end() && ! it->second.empty())
    {
        const Recording take = it->second.front();
        it->second.pop_front();
        queueCaptureScript (m, take.script());
        return;
    }
    queueCaptureScript (m, recordsEverySweep ? everySweep.script() : capture);
}

void SimNetwork::queueCaptureScript (const Bytes& m, const CaptureScript& s)
{
    const uint8_t address = m[0];
    // All reports share one time of arrival; the bus model, when on, spaces them out as they are
    // read.
    const double at = nowMs() + latencyMs * timeScale;

    if (s.zeroCountFirst)
        queueRaw (Bytes (64, 0), at);

    // A refusal can still be followed by stray reports, which a host has to clear before its next
    // request.
    if (s.refuse)
    {
        queueReply ({ address, 0x01 });
        for (int i = 0; i < s.trailingReports; ++i)
            queueRaw (Bytes (64, 0x11), at);
        return;
    }
    queueReply ({ address, 0x09 });

    // Losses start in the middle: of 100 reports with 10 dropped, 50 to 59 are missing. The end
    // report still announces 100 unless the script says otherwise, so the host can notice the gap.
    const int dropFrom = s.audioReports / 2;
    int sent = 0;
    for (int r = 0; r < s.audioReports; ++r)
    {
        if (s.unplugAfter >= 0 && r == s.unplugAfter)
        {
            // A marker instead of data: the read that reaches it unplugs the adapter, after the
            // reports queued before it were delivered.
            Pending p;
            p.availableAtMs = at;
            p.failRead = true;
            inbox.push_back (std::move (p));
            return;
        }
        if (r >= dropFrom && r < dropFrom + s.dropReports)
            continue;
        Bytes report (64, 0);
        if (r == s.lookalikeEndAt)
        {
            // Audio-position report with the same head as the end report but its own index as the
            // count, to check that the host doesn't stop on the head alone.
            const uint8_t head[] = { 0x3F, 0x05, 0x00, 0x00, 0x00, 0x00, 0x7E };
            std::copy (std::begin (head), std::end (head), report.begin());
            report[13] = (uint8_t) (r >> 8);
            report[14] = (uint8_t) r;
        }
        else
        {
            for (int i = 0; i < 32; ++i)
            {
                // The position follows from r and not from the reports sent, so dropped ones leave
                // a real hole in the signal. Report 2 starts at sample 64. Samples go low byte
                // first.
                const auto v = (uint16_t) s.sample (r * 32 + i);
                report[(size_t) i * 2] = (uint8_t) (v & 0xFF);
                report[(size_t) i * 2 + 1] = (uint8_t) (v >> 8);
            }
        }
        queueRaw (report, at);
        ++sent;
    }
    if (! s.sendEnd)
        return;
    const int announced = s.announcedCount >= 0 ? s.announcedCount : s.audioReports;
    Bytes end (64, 0);
    const uint8_t head[] = { 0x3F, 0x05, 0x00, 0x00, 0x00, 0x00, 0x7E };
    std::copy (std::begin (head), std::end (head), end.begin());
    // The count goes high byte first, unlike the samples: 300 is sent as 01 2C.
    end[13] = (uint8_t) (announced >> 8);
    end[14] = (uint8_t) announced;
    queueRaw (end, at);
    (void) sent;
}

// Returns the number of bytes copied, 0 on a time-out and -1 when the handle is dead. Reads take
// reports strictly in queue order.
int SimNetwork::deviceRead (int generation, uint8_t* data, size_t length, int timeoutMs)
{
    const double entered = nowMs(), enteredCpu = measuresCpu ? threadCpuMs() : -1.0;
    std::unique_lock<std::recursive_mutex> g (lock);
    HostCall call { *this, entered, enteredCpu };
    if (! plugged || generation != plugGeneration)
        return -1;
    // Waiting on the condition releases the lock, so a test can call releaseCapture. The read's
    // own time-out starts after this hold and isn't shortened by it.
    if (captureHold == CaptureHold::holding
        && ! captureLetGo.wait_until (g, captureHoldEnd, [this] { return captureHold != CaptureHold::holding; }))
        captureHold = CaptureHold::none;   // the bound passed: the test that held it will hear so

    // Nothing queued: wait, as the adapter does, until a report comes or the
    // time-out (scaled) has passed. A negative time-out waits until a report comes.
    const double startedMs = nowMs();
    const double limitMs = timeoutMs < 0 ? -1.0 : timeoutMs * timeScale;
    const auto timedOut = [&] {
        // A look without waiting (the engine's check for stale input before a
        // request) is no time-out of an exchange.
        if (timeoutMs == 0)
            return 0;
        ++timeouts;
        waitedMs += std::max (0.0, limitMs);
        return 0;
    };
    if (inbox.empty())
    {
        if (limitMs == 0)
            return timedOut();
        // On the bus's time line (see setBusModel) the time-out began when
        // the simulator should have returned from its last wait.
        const double modelledEndMs = startedMs - lagMs + std::max (0.0, limitMs);
        const auto deadline = timePointAt (modelledEndMs);
        // An unplug also ends the wait, and so does an unplug followed by a quick replug, which
        // only the generation reveals.
        const auto woken = [&] { return ! inbox.empty() || ! plugged || generation != plugGeneration; };
        if (limitMs < 0)
            inputArrived.wait (g, woken);
        else
            inputArrived.wait_until (g, deadline, woken);
        if (! plugged || generation != plugGeneration)
            return -1;
        if (inbox.empty())
        {
            call.modelledEndMs = modelledEndMs;
            host.timeoutLateMs += nowMs() - modelledEndMs;
            return timedOut();
        }
    }

    // A report queued with latency: wait for it within what is left of the time-out.
    const double now = nowMs();
    const double ready = inbox.front().availableAtMs;
    if (ready > now)
    {
        // A report due in 30 ms with 20 ms left waits those 20, counts as a time-out and stays
        // queued for a later read.
        const double left = limitMs < 0 ? ready - now : std::max (0.0, startedMs + limitMs - now);
        const double wait = std::min (ready - now, left);
        // Released for the sleep so that other threads can go on; the plug state and the front of
        // the inbox may have changed by the time it is taken again.
        g.unlock();
        std::this_thread::sleep_for (std::chrono::microseconds ((long long) (wait * 1000)));
        g.lock();
        if (! plugged || generation != plugGeneration)
            return -1;
        if (inbox.empty() || inbox.front().availableAtMs > nowMs())
            return timedOut();
    }

    Pending p = std::move (inbox.front());
    inbox.pop_front();
    if (p.failRead)
    {
        // The same steps as unplug(), so that this handle and any other open one fail from here
        // on.
        plugged = false;
        ++plugGeneration;
        inbox.clear();
        return -1;
    }
    // The report is already off the queue, because occupyBus may release the lock and another
    // thread could change the inbox meanwhile.
    call.modelledEndMs = occupyBus();
    ++read;
    // A buffer shorter than the report gets its first bytes; the rest is gone with the report.
    const size_t n = std::min (length, p.report.size());
    std::copy (p.report.begin(), p.report.begin() + (long) n, data);
    return (int) n;
}
} // namespace sim
