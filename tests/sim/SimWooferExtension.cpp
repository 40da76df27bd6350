/*
 * Adds two coefficient banks to the second-generation decoders and reads coefficients back. The
 * shared decoders must be installed first, because their 0x10 handler is fetched and wrapped; the
 * wrapper stores floats under the trimKey names that bankCoefficient looks up.
 */
#include "SimWooferExtension.h"

#include "SimBytes.h"

#include <limits>

namespace sim
{
namespace
{
std::string trimKey (const std::string& bank, int slot, int k)
{
    return bank + "." + std::to_string (slot) + "." + std::to_string (k);
}
} // namespace

double bankCoefficient (const SimUnit& unit, const std::string& bank, int slot, int k)
{
    const std::string key = bank == "main" ? biquadKey (slot, k) : trimKey (bank, slot, k);
    return stateOr (unit, key, std::numeric_limits<double>::quiet_NaN());
}

void installWooferExtension (SimNetwork& network)
{
    installGen2Decoders (network);
    // Command 0x10 stays the family's (refusals included); the BS and MD banks
    // are added on top.
    const auto shared = network.commandHandler (0x10);
    network.onCommand (0x10, [shared] (SimNetwork& n, SimUnit& u, const Bytes& f, Bytes& reply) {
        // A frame the family's handler accepts ends here and never reaches the banks.
        if (shared && shared (n, u, f, reply))
            return true;
        if (f.size() < 4 || (f[2] != 0x11 && f[2] != 0x12))
            return false;
        // Four leading bytes and five floats of four bytes make 24; other lengths are counted and
        // store no coefficient.
        if (f.size() != 24)
        {
            u.state["bank.malformed"] += 1;
            return false;
        }
        const std::string bank = f[2] == 0x11 ? "bs" : "md";
        for (int k = 0; k < 5; ++k)
            u.state[trimKey (bank, f[3], k)] = littleEndianFloat (f, 4 + (size_t) k * 4);
        return false;
    });
}
} // namespace sim
