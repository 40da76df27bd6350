#pragma once

#include "SimFrameCodec.h"
#include "network/HidBackend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A stand-in for the USB adapter and the loudspeakers behind it, reached
// through the HID seam. It decodes every output report byte-exactly (count
// byte, chunks, escaping, CRC) and records a framing fault of the host as an
// error, answers as the units would, and keeps a frame log and the units'
// decoded state for assertions. It never sends an unsolicited report.
//
// Its state is shared with the threads of the product (the controller, the
// adapter link): every frame is handled under the simulator's lock, and a test
// that reads or changes a unit, the adapter node or a fault switch while such
// a thread runs does so through locked() or a copy (snapshot()).
//
// A read that finds nothing waits its time-out in real time (times a scale),
// as the adapter does when a unit stays silent or nobody answers a race.
namespace sim
{
struct SimUnit
{
    uint32_t id = 0;                 // 24-bit network id
    std::string model;               // model string, e.g. "6240A"
    int address = 0;                 // 0 = none
    bool present = true;             // on the network at all
    int silentFrames = 0;            // frames (addressed or race) left unanswered
    bool ignoresAssignment = false;  // answers races but never takes an address
    std::string identity39;          // text of the [a][0x39] reply, ';'-separated "X-value" fields
    std::string identity22;          // text of the [a][0x22] reply (SimDeviceIdentity); empty: from the model
    std::string barcode;             // text of the [a][0x19][01] reply (SimDeviceIdentity)
    Bytes pollRecords;               // status records appended to the [a][0x08] reply (SimDeviceIdentity)
    std::vector<Bytes> received;     // every frame addressed to it: [address][command][payload]
    std::map<std::string, double> state;   // decoded settings, named by the decoders
    std::string typeCode;            // the unit's family as it reports it ("1" subwoofer, "2", "3", "4", "9")

    // The last received frame with this command, or empty. Both read under
    // the simulator's lock: the program's threads add frames meanwhile.
    Bytes last (uint8_t command) const;
    int count (uint8_t command) const;
    // A decoded setting (0 when never set) and a copy of the frames, read
    // under the same lock.
    double value (const std::string& key) const;
    std::vector<Bytes> frames() const;

    std::recursive_mutex* guard = nullptr;   // the simulator's lock, set when the unit is added
};

// What the adapter streams after a capture request [a][05][05]...
struct CaptureScript
{
    bool refuse = false;          // first reply with a status other than 9
    bool zeroCountFirst = false;  // a first report with count 0 before the reply
    int audioReports = 1300;
    int announcedCount = -1;      // count in the end report; -1: the reports actually sent
    bool sendEnd = true;          // false: the adapter falls silent instead
    int unplugAfter = -1;         // unplug after this many audio reports (-1: never)
    int lookalikeEndAt = -1;      // audio report index replaced by an end-report look-alike
    int dropReports = 0;          // audio reports the bus loses (not delivered, still counted)
    int trailingReports = 0;      // refused: reports still sent after the refusal
    std::function<int16_t (int)> sample = [] (int i) { return (int16_t) (i % 2000 - 1000); };
};

// The type code a unit of this model reports in its identity: its family,
// as the model classes group them ("1" subwoofer, "2" two-way, "3" three-way,
// "4" woofer system, "9" digital interface).
std::string typeCodeOf (const std::string& model);

// One measurement sweep as the adapter records it (a try of the runners):
// its length in audio reports, its peak, or a refusal or lost reports.
struct Recording
{
    enum class Kind { sweep, refused, lost };
    Kind kind = Kind::sweep;
    // 3200 reports of 32 frames: 204,722 values recorded, enough for the
    // level rule; 1300 (the default capture) gives about 93,000.
    int audioReports = 3200;
    double peakDb = -20.0;   // the sweep's largest value, in dBFS

    static Recording sweep (double peakDb, int reports = 3200) { return { Kind::sweep, reports, peakDb }; }
    static Recording refused() { return { Kind::refused, 0, 0 }; }
    static Recording lost() { return { Kind::lost, 3200, -20 }; }
    // The capture script that streams it.
    CaptureScript script() const;
};

struct LogEntry
{
    enum Direction { toNetwork, toHost };
    double ms = 0;                // since the simulator was made
    Direction direction = toNetwork;
    Bytes frame;                  // decoded: [address][command or status][payload]
};

class SimNetwork : public HidBackend
{
public:
    // A handler for a unit-addressed frame: fills reply ([address][status][payload])
    // and returns true, or returns false to leave the frame to the default (acknowledge).
    // An empty reply after true means: no answer.
    using Handler = std::function<bool (SimNetwork&, SimUnit&, const Bytes& frame, Bytes& reply)>;
    using AdapterHandler = std::function<bool (SimNetwork&, const Bytes& frame, Bytes& reply)>;
    using BroadcastHandler = std::function<void (SimNetwork&, const Bytes& frame)>;

    SimNetwork();
    ~SimNetwork() override;

    // HidBackend
    int init() override;
    std::vector<HidDeviceInfo> enumerate (uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<HidDevice> open (const std::string& path) override;

    // Network population
    SimUnit& addUnit (uint32_t id, const std::string& model);
    SimUnit* unitById (uint32_t id);
    SimUnit* unitAt (int address);
    std::vector<SimUnit*> units();

    // Behaviour extension points, by command byte. Handlers of one command
    // chain: the newest runs first, and a frame it returns false for goes on
    // to the handler registered before it, and finally to the default.
    void onCommand (uint8_t command, Handler handler);
    void onAdapterCommand (uint8_t command, AdapterHandler handler);
    void onBroadcast (uint8_t command, BroadcastHandler handler);
    // The handler registered for a command (empty when none), so that a
    // family's decoders can extend another's instead of replacing them.
    Handler commandHandler (uint8_t command) const;

    // Runs f under the simulator's lock and returns its result (a copy):
    // the way to read or change units, handlers' data and switches while a
    // product thread may be exchanging frames.
    template <typename F>
    auto locked (F&& f) const -> decltype (f())
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        return f();
    }
    // A copy of the unit with this id, taken under the lock (a default unit when none).
    SimUnit snapshot (uint32_t id) const;

    // The adapter node (address 1); change these under locked() while the product runs.
    Bytes adapterPollRecords;        // appended to the [01][09] poll reply
    std::atomic<bool> adapterAnswers { true };
    CaptureScript capture;
    // Scripted recordings of one unit, one per capture in order; a unit
    // without (or past) its script records `everySweep` when set, else the
    // capture script above.
    void scriptRecordings (uint32_t unitId, std::vector<Recording> takes);
    void recordEverySweep (const Recording& take);
    // Captures the unit was asked for since it was added.
    int capturesOf (uint32_t unitId) const;
    // Holds the next capture once it is asked for: every read of the host
    // waits (as behind a stalled bus) until releaseCapture, or until `bound`
    // has passed, so a capture lasts exactly as long as a test wants.
    void holdNextCapture (std::chrono::milliseconds bound);
    bool captureHeld() const;   // asked for and not yet let go
    // Lets the held capture go on; false when it had already gone on at its
    // bound (or none was held).
    bool releaseCapture();

    // Faults
    void unplug();                   // writes and reads fail, enumeration finds nothing
    void replug();
    bool isPlugged() const;
    void failWriteOfChunk (int k);   // the k-th output report from now fails (0 = next)
    void dropNextReplyReports (int n);
    void setReplyLatencyMs (int ms);   // in the simulator's time: scaled as the time-outs are
    void setOpenFails (bool fails);
    // Models the USB bus: each report (either way) occupies it for msPerReport.
    // The bus keeps its own time line: when the simulator itself returns
    // late from a report or a time-out (a sleep's overshoot, its frame
    // handling, a busy machine), the next report or time-out ends that much
    // earlier, so the simulator's lateness does not add up over an exchange
    // stream (up to kMaxLagMs of it; beyond that it is the host's wall time).
    void setBusModel (double msPerReport);
    static constexpr double kMaxLagMs = 20.0;
    // Scales the real-time waits of reads that find nothing (1: as the
    // hardware; 0: a time-out returns at once).
    void setTimeScale (double scale);

    // Queues a raw 64-byte input report (after any reply already queued).
    void injectInputReport (const Bytes& report);

    // Observation
    std::vector<LogEntry> log() const;
    std::vector<Bytes> sentFrames() const;               // host -> network, decoded
    std::vector<Bytes> sentFrames (uint8_t address, uint8_t command) const;
    std::vector<std::string> hostErrors() const;
    void clearLog();
    // Keeps only about the newest `frames` entries of the frame log and of
    // each unit's received frames (between `frames` and twice as many), so a
    // program that polls the simulator for hours does not grow without end;
    // 0 (the default) keeps every frame for the tests that read whole
    // exchanges.
    void keepNewestFrames (size_t frames);
    int openCount() const;
    int enumerationCount() const;                        // adapter searches so far, found or not
    int reportsWritten() const;
    int reportsRead() const;
    int timeoutsWaited() const;                          // reads that ended empty after their time-out
    double timeoutMsWaited() const;                      // the sum of those time-outs (as scaled)
    // Where the host's time in the simulated adapter went, in ms: inside its
    // write and read calls in all, and how much later than modelled the
    // simulator let a report's bus time or a time-out end (its own sleep
    // overshoot and scheduling). The host's own time is the rest of a wall
    // time measured around its calls.
    struct HostTime
    {
        double inCallsMs = 0;
        double cpuInCallsMs = 0;   // the calling threads' processor time in those calls
        double busLateMs = 0;
        double timeoutLateMs = 0;
    };
    HostTime hostTime() const;
    // Counts cpuInCallsMs too (two clock reads of the thread's processor
    // time per call: for benchmarks, off by default).
    void measureHostCpu (bool measure);
    static double threadCpuMs();   // the calling thread's processor time so far
    // The last master-level frame and when it was decoded (ms on the log's
    // clock); read without the simulator's lock, so a measurement does not
    // disturb the exchanges it measures.
    uint32_t lastMasterGain() const;                     // -1 when none seen
    double lastMasterGainAtMs() const;
    // The log's clock: ms since the simulator was made (no lock taken).
    double nowMs() const;

    // Called by the simulated device (internal)
    int deviceWrite (int generation, const uint8_t* data, size_t length);
    int deviceRead (int generation, uint8_t* data, size_t length, int timeoutMs);

private:
    void handleFrame (const Bytes& message);
    void deliverCarrier (const Bytes& message);
    void queueReply (const Bytes& message);
    void queueRaw (const Bytes& report, double availableAtMs);
    void queueCapture (const Bytes& message, uint32_t unitId);
    void queueCaptureScript (const Bytes& message, const CaptureScript& script);
    void logFrame (LogEntry::Direction d, const Bytes& frame);
    void receive (SimUnit& unit, const Bytes& frame);
    std::chrono::steady_clock::time_point timePointAt (double ms) const;   // ms on the log's clock
    double occupyBus();   // the modelled end of the report on the bus (ms on the log's clock)
    // One write or read of the host: its time in the simulator, and the
    // simulator's lateness against the modelled end of what it waited for.
    struct HostCall
    {
        SimNetwork& network;
        const double enteredMs;
        const double enteredCpuMs;
        double modelledEndMs = -1;   // set by a call that waited for the bus or a time-out
        ~HostCall();
    };

    mutable std::recursive_mutex lock;
    std::condition_variable_any inputArrived;   // a report queued, or the adapter gone
    const std::chrono::steady_clock::time_point start;
    std::deque<SimUnit> unitList;
    std::map<uint8_t, Handler> handlers;
    std::map<uint8_t, AdapterHandler> adapterHandlers;
    std::map<uint8_t, BroadcastHandler> broadcastHandlers;
    std::map<uint32_t, std::deque<Recording>> recordings;
    std::map<uint32_t, int> captures;
    bool recordsEverySweep = false;
    Recording everySweep;
    enum class CaptureHold { none, armed, holding };
    CaptureHold captureHold = CaptureHold::none;
    std::chrono::milliseconds captureHoldBound { 0 };
    std::chrono::steady_clock::time_point captureHoldEnd;
    std::condition_variable_any captureLetGo;

    struct Pending { Bytes report; double availableAtMs; bool failRead = false; };
    std::deque<Pending> inbox;
    Bytes assembling;
    bool chunkFailedInFrame = false;

    std::vector<LogEntry> entries;
    size_t newestFrames = 0;   // 0: every frame is kept
    std::vector<std::string> errors;
    bool plugged = true;
    bool openFails = false;
    int failChunkIn = -1;
    int dropReplies = 0;
    int latencyMs = 0;
    double busMsPerReport = 0;
    double timeScale = 1.0;
    int timeouts = 0;
    double waitedMs = 0;
    int read = 0;
    double busFreeAtMs = 0;
    double lagMs = 0;   // how late the simulator returned from its last modelled wait
    int opens = 0;
    int enumerations = 0;
    int plugGeneration = 0;   // handles opened before an unplug stay dead
    int written = 0;
    HostTime host;
    std::atomic<bool> measuresCpu { false };
    std::atomic<uint32_t> masterGain { 0xFFFFFFFF };
    std::atomic<double> masterGainAtMs { -1.0 };
};
} // namespace sim
