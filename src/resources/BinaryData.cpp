/*
 * Finds an embedded resource by name: the listed names are hashed once, at the first lookup that
 * needs them, and a linear scan compares hashes before text.
 */
#include "BinaryData.h"

#include <array>
#include <cstring>

namespace BinaryData
{
unsigned int resourceNameHash (const char* name)
{
    unsigned int h = 0;

    // The cast keeps the result the same where plain char is unsigned: byte 0xE9 counts as -23,
    // wrapping modulo 2^32.
    if (name != nullptr)
        for (; *name != 0; ++name)
            h = 31u * h + (unsigned int) (int) static_cast<signed char> (*name);

    return h;
}

namespace
{
    // The hashes of every resource name, computed once.
    const std::array<unsigned int, RnxEmbedded::namedResourceListSize>& nameHashes()
    {
        // Initialised on the first call, thread-safely; entry i belongs to namedResourceList[i],
        // which the lookup's shared index relies on.
        static const auto hashes = []
        {
            std::array<unsigned int, RnxEmbedded::namedResourceListSize> h {};
            for (int i = 0; i < RnxEmbedded::namedResourceListSize; ++i)
                h[(size_t) i] = resourceNameHash (RnxEmbedded::namedResourceList[i]);
            return h;
        }();
        return hashes;
    }
} // namespace

const char* getNamedResource (const char* name, int& dataSizeInBytes)
{
    dataSizeInBytes = 0;

    if (name == nullptr || *name == 0)
        return nullptr;

    const auto h = resourceNameHash (name);
    const auto& hashes = nameHashes();

    for (int i = 0; i < RnxEmbedded::namedResourceListSize; ++i)
        if (hashes[(size_t) i] == h && std::strcmp (RnxEmbedded::namedResourceList[i], name) == 0)
            return RnxEmbedded::getNamedResource (RnxEmbedded::namedResourceList[i], dataSizeInBytes);

    return nullptr;
}
} // namespace BinaryData
