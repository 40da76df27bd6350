#pragma once

#include <cstdint>
#include <cstring>

// One message of an exchange: a fixed 256-byte frame buffer with its
// length, the last HID write result and a read/write cursor.
struct vrkMessage
{
    static constexpr int kCapacity = 256;

    uint8_t data[kCapacity] {};
    int capacity = kCapacity;
    int length = 0;
    int writeResult = 0;
    int position = 0;

    // Zeroes the first capacity - 1 bytes and resets length, result and cursor.
    void clear()
    {
        std::memset (data, 0, (size_t) (capacity - 1));
        length = 0;
        writeResult = 0;
        position = 0;
    }

    // Appends one byte at the cursor (builders write byte by byte).
    void put (uint8_t b)
    {
        if (position < capacity)
            data[position++] = b;
    }
};

// The request/reply pair of one exchange, handed to every frame builder and
// to vrkVNetEngine::Send. Nothing is allocated per exchange.
struct vrkMessageBuffer
{
    vrkMessage tx;
    vrkMessage rx;

    // A reply whose status byte is 9 acknowledges the request.
    bool acknowledged() const { return rx.length > 1 && rx.data[1] == 9; }
};
