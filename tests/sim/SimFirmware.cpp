/*
 * Plays the unit side of two firmware update procedures and keeps counters, memory and flags from
 * which a test can read the outcome. The constructor registers the handlers; a unit takes part
 * only if its id already has an entry in flash or uploads, otherwise the handler returns false.
 * Flash commands go through gen1Command(), and uploaded images, for a unit or the adapter, through
 * upload(), which is given callbacks for vanishing and installing. A restart is modelled by
 * setting the unit's address to 0, after which addressAfterRestart() can look for it.
 */
#include "SimFirmware.h"

namespace sim
{
namespace
{
Bytes status (const Bytes& frame, uint8_t code) { return { frame[0], code }; }
// Does not check the length; callers must know that at + 2 lies inside the frame. The bytes 00 7B
// FF give 0x7BFF.
int address24 (const Bytes& f, size_t at) { return (f[at] << 16) | (f[at + 1] << 8) | f[at + 2]; }
uint32_t big32 (const Bytes& f, size_t at)
{
    return ((uint32_t) f[at] << 24) | ((uint32_t) f[at + 1] << 16) | ((uint32_t) f[at + 2] << 8) | f[at + 3];
}
} // namespace

std::vector<uint8_t> Gen1Flash::range (int address, int n) const
{
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back (at (address + i));
    return out;
}

// The caller must keep from + n within the image, since the iterators are not checked.
std::vector<uint8_t> SimFirmware::bytes (const std::vector<uint8_t>& image, int from, int n)
{
    return std::vector<uint8_t> (image.begin() + from, image.begin() + from + n);
}

// The table is read only after the race, because a restarted unit has no address before it.
// Returns 0 if the id is not in the table.
int SimFirmware::addressAfterRestart (vrkVNetEngine& engine, uint32_t id)
{
    engine.Poll();
    engine.Race();
    for (int a = vrkVNetEngine::kFirstUnitAddress; a <= vrkVNetEngine::kLastUnitAddress; ++a)
        if (engine.ridTable[a].load() == id)
            return a;
    return 0;
}

SimFirmware::SimFirmware (SimNetwork& network)
{
    auto gen1 = [this] (SimNetwork& n, SimUnit& u, const Bytes& f, Bytes& reply) { return gen1Command (n, u, f, reply); };
    for (uint8_t command : { (uint8_t) 0x07, (uint8_t) 0x32, (uint8_t) 0x1A })
        network.onCommand (command, gen1);

    // Both generations use command 0x15, so the sub-command decides: 0x2F is an upload, and the
    // rest goes to the flash handler.
    network.onCommand (0x15, [this, gen1] (SimNetwork& n, SimUnit& u, const Bytes& f, Bytes& reply) {
        if (f.size() >= 3 && f[2] == 0x2F)
        {
            auto it = uploads.find (u.id);
            if (it == uploads.end())
                return false;
            return upload (
                it->second, f, reply, [&u] { u.present = false; },
                [&u] (const std::string& identity) {
                    if (! identity.empty())
                        u.identity39 = identity;
                    u.address = 0;   // it flashes, restarts and waits for the next race
                });
        }
        return gen1 (n, u, f, reply);
    });

    // The adapter is no SimUnit, so vanishing means that the network's adapter stops answering,
    // and the new identity is handed to adapterInstalled if a test has set it.
    network.onAdapterCommand (0x15, [this] (SimNetwork& n, const Bytes& f, Bytes& reply) {
        if (f.size() < 3 || f[2] != 0x2F)
            return false;
        return upload (
            adapter, f, reply, [&n] { n.adapterAnswers = false; },
            [this] (const std::string& identity) {
                if (adapterInstalled)
                    adapterInstalled (identity);
            });
    });
}

bool SimFirmware::gen1Command (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
{
    // Uses find() because operator[] would create a flash for a unit that was never given one.
    auto it = flash.find (u.id);
    if (it == flash.end())
        return false;
    Gen1Flash& g = it->second;

    switch (f[1])
    {
        case 0x07:
        {
            if (f.size() != 6)
                return false;
            ++g.reads;
            reply = status (f, 0x09);
            auto data = g.range (address24 (f, 2), f[5]);
            // Position of the fault within this read: flipReadAt 0x102 and a read from 0x100 give
            // 2. The default of -1 gives a negative number, so nothing is inverted. Only the reply
            // is altered; the memory keeps the true byte.
            const int flip = g.flipReadAt - address24 (f, 2);
            if (flip >= 0 && flip < (int) data.size())
                data[(size_t) flip] ^= 0xFF;
            reply.insert (reply.end(), data.begin(), data.end());
            return true;
        }
        case 0x32:
            ++g.softwareUpdates;
            reply = status (f, 0x09);
            // The unit restarts with the new program: it has no address until
            // the next race, or stays away for good.
            u.address = 0;
            if (! g.comesBack)
                u.present = false;
            return true;
        case 0x1A:
            ++g.boots;
            if (g.at (0x7BFF) == 0x55 && ! g.identityAfterUpdate.empty())
                u.identity22 = g.identityAfterUpdate;
            reply = status (f, 0x09);
            u.address = 0;   // it restarts and waits for the next race
            return true;
        case 0x15:
            break;
        default:
            return false;
    }

    if (f.size() >= 6 && f[2] == 0x30)
    {
        ++g.erases;
        // The low address byte is not used: 00 12 erases 0x1200 to 0x13FF.
        const int sector = (f[3] << 16) | (f[4] << 8);
        for (int i = 0; i < 512; ++i)
            g.memory[(size_t) (sector + i) & 0xFFFF] = 0xFF;
        reply = status (f, 0x09);
        return true;
    }
    if (f.size() >= 6 && f[2] == 0x06)
    {
        // The counter advances for a refused write too. With refuseWrite at 2 the third write
        // fails and leaves the memory alone, and a repeat of it is number 3 and succeeds.
        if (g.writes++ == g.refuseWrite)
        {
            reply = status (f, 0x01);
            return true;
        }
        const int at = address24 (f, 3);
        for (size_t i = 6; i < f.size(); ++i)
            g.memory[(size_t) (at + (int) (i - 6)) & 0xFFFF] = f[i];
        reply = status (f, 0x09);
        return true;
    }
    if (f.size() >= 5 && f[2] == 0x19 && f[3] == 0x00 && f.back() == 0x00)
    {
        ++g.barcodes;
        g.storedBarcode.assign (f.begin() + 4, f.end() - 1);
        reply = status (f, 0x09);
        return true;
    }
    return false;
}

bool SimFirmware::upload (Gen2Upload& s, const Bytes& f, Bytes& reply, const std::function<void()>& vanish,
                          const std::function<void (const std::string&)>& install)
{
    // A new start drops the data received so far, but blocks keeps counting across starts.
    if (f.size() == 16 && f[3] == 0x02)
    {
        ++s.starts;
        s.announcedSize = big32 (f, 4);
        s.announcedSum = big32 (f, 8);
        s.received.clear();
        s.verifyFailed = false;
        reply = status (f, 0x09);
        return true;
    }
    if (f.size() >= 4 && f[3] == 0x03)
    {
        // Tested before counting: with vanishAfterBlocks at 2, two blocks are taken and the third
        // gets no answer. Returning true with an empty reply marks the frame as handled.
        if (s.vanishAfterBlocks >= 0 && s.blocks >= s.vanishAfterBlocks)
        {
            vanish();
            reply.clear();   // no answer
            return true;
        }
        ++s.blocks;
        // Refuses data before a start has announced a size, and a block that would run past that
        // size. Such a block is counted but not stored, so the sum covers accepted bytes only.
        if (s.announcedSize == 0 || s.received.size() + (f.size() - 4) > s.announcedSize)
        {
            reply = status (f, 0x01);
            return true;
        }
        s.received.insert (s.received.end(), f.begin() + 4, f.end());
        if (s.received.size() == s.announcedSize)
        {
            uint32_t sum = 0;
            for (auto b : s.received)
                sum += b;
            // The block that completes the image is acknowledged whether or not the sum matches; a
            // mismatch shows only in verifyFailed, and nothing is installed.
            s.verifyFailed = sum != s.announcedSum;
            if (! s.verifyFailed)
            {
                s.installed = true;
                install (s.identityAfterUpdate);
            }
        }
        reply = status (f, 0x09);
        return true;
    }
    return false;
}
} // namespace sim
