/*
 * Plays the adapter by registering one handler per command byte on the network. Each handler
 * builds its answer from the node's fields, and the serial commands also change them: a write
 * alters micSerial, and a store copies it to storedSerial. Polls are answered by pollRecords,
 * which takes one queued key out each time.
 */
#include "SimAdapterNode.h"

namespace sim
{
namespace
{
Bytes reply (uint8_t status) { return { 0x01, status }; }

void append (Bytes& to, const std::string& text)
{
    to.insert (to.end(), text.begin(), text.end());
}

void append (Bytes& to, const Bytes& bytes)
{
    to.insert (to.end(), bytes.begin(), bytes.end());
}
} // namespace

// The value goes out most significant byte first. The cast to unsigned makes the shifts well
// defined for negatives: -300 becomes FF FF FE D4.
Bytes adapterRecord (uint8_t type, int32_t value)
{
    const auto v = (uint32_t) value;
    return { type, (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v };
}

// The handlers capture this, so the node must not be moved or destroyed while the network can
// still call them.
SimAdapterNode::SimAdapterNode (SimNetwork& n) : network (n)
{
    network.onAdapterCommand (0x39, [this] (SimNetwork&, const Bytes&, Bytes& out) {
        out = reply (0x09);
        append (out, identity39);
        out.push_back (0x00);   // one trailing byte, as the units send it
        return true;
    });

    network.onAdapterCommand (0x19, [this] (SimNetwork&, const Bytes&, Bytes& out) {
        if (! answersBarcode)
            return true;   // no answer
        out = reply (0x09);
        append (out, barcode);
        out.push_back (0x00);
        return true;
    });

    network.onAdapterCommand (0x51, [this] (SimNetwork&, const Bytes& frame, Bytes& out) {
        if (frame.size() == 3 && frame[2] == 0x82)
        {
            out = reply (0x09);
            append (out, micSerial);
            return true;
        }
        // Three header bytes and six serial bytes. A serial set this way is therefore always six
        // long, whereas a test may assign micSerial any length.
        if (frame.size() == 9 && frame[2] == 0x02)
        {
            micSerial.assign (frame.begin() + 3, frame.end());
            out = reply (0x09);
            return true;
        }
        out = reply (0x01);   // a request the adapter does not know
        return true;
    });

    network.onAdapterCommand (0x33, [this] (SimNetwork&, const Bytes& frame, Bytes& out) {
        if (frame.size() != 3 || frame[2] != 0x00)
        {
            out = reply (0x01);
            return true;
        }
        ++stores;
        // A serial written after this stays out of storedSerial until the next store.
        storedSerial = micSerial;
        out = reply (0x09);
        return true;
    });

    network.onAdapterCommand (0x08, [this] (SimNetwork&, const Bytes& frame, Bytes& out) {
        if (frame.size() != 2)
            return false;
        out = reply (0x09);
        append (out, pollRecords());
        return true;
    });
}

// Queues the code once per poll that should report it: with polls = 3, the next three polls each
// carry it and keysLeft falls from 3 to 0. Zero or less queues nothing.
void SimAdapterNode::pressKey (uint32_t code, int polls)
{
    network.locked ([&] {
        for (int i = 0; i < polls; ++i)
            keys.push_back (code);
    });
}

int SimAdapterNode::keysLeft() const
{
    return network.locked ([this] { return (int) keys.size(); });
}

// Calling this directly also consumes a key, which the next real poll then lacks.
Bytes SimAdapterNode::pollRecords()
{
    Bytes records;
    if (reportsPeripherals)
    {
        // The presence byte is sent either way; the level record follows only when the
        // potentiometer is there.
        records.push_back (potPresent ? '2' : '3');
        if (potPresent)
            append (records, adapterRecord (0xDF, potTenths));
        records.push_back (micPresent ? '0' : '1');
        if (micPresent)
        {
            append (records, adapterRecord (0xDD, micRmsSource ? micRmsSource() : micRms));
            append (records, adapterRecord (0xDE, micPeak));
        }
    }
    // At most one key goes into a reply, and with none queued the record is left out.
    if (! keys.empty())
    {
        append (records, adapterRecord (0xDC, (int32_t) keys.front()));
        keys.pop_front();
    }
    append (records, network.adapterPollRecords);
    return records;
}
} // namespace sim
