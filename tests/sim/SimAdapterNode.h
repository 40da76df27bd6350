#pragma once

#include "SimNetwork.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace sim
{
// The adapter's own node (address 1): identity, barcode, microphone serial
// and store, and a poll reply whose records follow the state of its
// peripherals (potentiometer, microphone, remote keys). Construction installs
// the handlers on the network; the node must outlive every exchange. Its
// handlers run under the network's lock: while the product runs, change its
// fields under SimNetwork::locked().
class SimAdapterNode
{
public:
    explicit SimAdapterNode (SimNetwork& network);

    // Identity reply of [01][39]: ';'-separated "X-value" fields, micro version third.
    std::string identity39 = "TYP-5;MOD-RNXA;SW-1.4.0.3100;HW-2;BLD-0";
    std::string barcode = "rnx0042";
    bool answersBarcode = true;

    // The serial bytes the adapter holds; any length and any bytes, as a
    // faulty adapter may report them. [01][51][82] answers with exactly these.
    std::string micSerial = "M12345";
    std::string storedSerial;   // micSerial at the last store command
    int stores = 0;             // store commands [01][33][00] received

    // Peripherals, reported in every poll reply unless reportsPeripherals is
    // false (then the reply carries only SimNetwork::adapterPollRecords).
    bool reportsPeripherals = true;
    std::atomic<bool> potPresent { false };   // tests switch these while the controller polls
    int potTenths = -300;       // tenths of dB
    std::atomic<bool> micPresent { false };
    int micRms = 0;
    int micPeak = 0;
    // When set, gives the RMS of every poll instead of micRms (a room model
    // that follows what the units play); called under the network's lock.
    std::function<int32_t()> micRmsSource;

    // Each queued key code is reported by one poll, in order (both under the lock).
    void pressKey (uint32_t code, int polls = 1);
    int keysLeft() const;
    std::deque<uint32_t> keys;

    // The records of the next poll reply: pot presence and level, microphone
    // presence and levels, one key, then SimNetwork::adapterPollRecords.
    Bytes pollRecords();

private:
    SimNetwork& network;
};

// A 0xDC..0xDF record: type byte and a big-endian 32-bit value.
Bytes adapterRecord (uint8_t type, int32_t value);
} // namespace sim
