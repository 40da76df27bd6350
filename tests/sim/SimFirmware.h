#pragma once

#include "SimNetwork.h"
#include "network/vrkVNetEngine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim
{
// A first-generation unit's flash as the update procedure reaches it:
// erase [a][15][30][a2][a1][00] (512-byte sectors), write [a][15][06][a2][a1][a0][data],
// read [a][07][a2][a1][a0][n], update software [a][32] (the unit drops off and
// must be found again), store barcode [a][15][19][00][text][00] and boot [a][1A].
// A boot after a confirmed update (0x55 at 0x7BFF) makes the unit report
// identityAfterUpdate. A booted unit restarts: it has no address until the next race.
struct Gen1Flash
{
    std::vector<uint8_t> memory = std::vector<uint8_t> (0x10000, 0xFF);
    std::string identityAfterUpdate;   // the [a][22] text after a confirmed update and boot
    std::string storedBarcode;
    int writes = 0, erases = 0, reads = 0, softwareUpdates = 0, boots = 0, barcodes = 0;

    // Faults
    int refuseWrite = -1;              // the write with this number (0 = first) is refused
    int flipReadAt = -1;               // a read covering this address returns the byte inverted
    bool comesBack = true;             // false: silent for good after the software update

    uint8_t at (int address) const { return memory[(size_t) address & 0xFFFF]; }
    std::vector<uint8_t> range (int address, int n) const;
};

// A second-generation unit (or the adapter) taking an uploaded image: the
// start [a][15][2F][02][size][sum][0000] and the blocks [a][15][2F][03][data].
// Once the announced size has arrived and its byte sum matches, the unit
// installs it, restarts (no address until the next race) and then reports
// identityAfterUpdate.
struct Gen2Upload
{
    std::string identityAfterUpdate;   // the [a][39] text after a verified upload
    uint32_t announcedSize = 0, announcedSum = 0;
    int starts = 0, blocks = 0;
    std::vector<uint8_t> received;
    bool installed = false;
    bool verifyFailed = false;

    // Faults
    int vanishAfterBlocks = -1;        // leaves the network after this many blocks
};

// Installs the handlers; units take part once given a flash or an upload
// state here. Must outlive every exchange.
class SimFirmware
{
public:
    explicit SimFirmware (SimNetwork& network);

    Gen1Flash& gen1 (uint32_t id) { return flash[id]; }
    Gen2Upload& gen2 (uint32_t id) { return uploads[id]; }
    Gen2Upload adapter;
    // Called when the adapter installs an upload (the adapter node's identity lives elsewhere).
    std::function<void (const std::string& identity)> adapterInstalled;

    // Finds the units that restarted, as the controller's discovery does:
    // a poll round, then a race; the engine's table then holds their new addresses.
    static int addressAfterRestart (vrkVNetEngine& engine, uint32_t id);

    // The first-generation image bytes a unit's program area holds: the microcontroller
    // program as the first write left it is overwritten by the DSP program.
    static std::vector<uint8_t> bytes (const std::vector<uint8_t>& image, int from, int n);

private:
    bool gen1Command (SimNetwork&, SimUnit&, const Bytes& frame, Bytes& reply);
    bool upload (Gen2Upload& state, const Bytes& frame, Bytes& reply, const std::function<void()>& vanish,
                 const std::function<void (const std::string&)>& install);

    std::map<uint32_t, Gen1Flash> flash;
    std::map<uint32_t, Gen2Upload> uploads;
};
} // namespace sim
