/*
 * Turns a model string, a class name or an existing model into a new DeviceModel that the caller
 * owns. One table pairs each class name with a way to construct and a way to copy that class, and
 * all three lookups walk it. A model string goes through a second table first, which gives the
 * class name and the channel choice. A lookup that finds nothing ends in an UnKnowDevice, so
 * callers get a model rather than a null pointer.
 */
#include "DeviceModelFactory.h"

#include "models/gen1/KXMonitorGen1.h"
#include "models/gen1/KXSubwooferGen1.h"
#include "models/gen1/SubwooferGen1.h"
#include "models/gen1/ThreewayGen1.h"
#include "models/gen1/ThreewayGen1_1.h"
#include "models/gen1/TwowayGen1.h"
#include "models/gen2/SubwooferGen2.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/TwowayGen2.h"
#include "models/gen2/WooferExtensionGen2.h"
#include "network/AesEbuDev.h"
#include "network/AesEbuDevGen2.h"
#include "network/UnKnowDevice.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace DeviceModelFactory
{
namespace
{
struct ClassEntry
{
    const char* name;
    std::function<std::unique_ptr<DeviceModel>()> make;
    // Null when the model passed in is not of this entry's class.
    std::function<std::unique_ptr<DeviceModel> (const DeviceModel&, bool)> copy;
};

// T needs a default constructor and one taking (const T&, bool); a class lacking either fails to
// compile once it is listed in the table.
template <typename T>
ClassEntry entry (const char* name)
{
    return { name, [] { return std::unique_ptr<DeviceModel> (new T()); },
             [] (const DeviceModel& m, bool full) -> std::unique_ptr<DeviceModel> {
                 // The cast also accepts a class derived from T, which would be copied as a plain
                 // T; clone therefore picks the entry by className before it calls this.
                 if (auto* source = dynamic_cast<const T*> (&m))
                     return std::unique_ptr<DeviceModel> (new T (*source, full));
                 return nullptr;
             } };
}

// In the order the class names are compared.
const std::vector<ClassEntry>& classes()
{
    // Built once, on the first call. A class missing here is unknown to all the lookups, even if a
    // model row names it.
    static const std::vector<ClassEntry> table {
        entry<TwowayGen1> ("TwowayGen1"),         entry<ThreewayGen1> ("ThreewayGen1"),
        entry<ThreewayGen1_1> ("ThreewayGen1_1"), entry<TwowayGen2> ("TwowayGen2"),
        entry<ThreewayGen2> ("ThreewayGen2"),     entry<KXMonitorGen1> ("KXMonitorGen1"),
        entry<SubwooferGen1> ("SubwooferGen1"),   entry<KXSubwooferGen1> ("KXSubwooferGen1"),
        entry<SubwooferGen2> ("SubwooferGen2"),   entry<AesEbuDev> ("AesEbuDev"),
        entry<AesEbuDevGen2> ("AesEbuDevGen2"),   entry<WooferExtensionGen2> ("WooferExtensionGen2"),
    };
    return table;
}

struct ModelRow
{
    std::initializer_list<const char*> strings;
    // Must equal a name in classes() letter for letter, or the row's models come out as
    // unrecognised.
    const char* className;
    Channels channels;
};
} // namespace

// "6220A" gives a TwowayGen2 with none0000 and recognised true; "6220a" matches no row and gives
// an UnKnowDevice with unset and false.
Choice forModelString (const juce::String& modelString)
{
    static const ModelRow rows[] = {
        { { "6140A", "6150A" }, "TwowayGen1", Channels::firstDefault },
        { { "6160A", "4650CF" }, "ThreewayGen1", Channels::firstDefault },
        { { "6251A", "4650A", "4645A", "4650AC", "4650DF", "6151A", "4640A", "4630A", "4630AC", "4635A", "4655A" },
          "ThreewayGen1_1", Channels::firstDefault },
        { { "6220A" }, "TwowayGen2", Channels::none0000 },
        { { "6230A", "6240A", "6250A", "6330A", "4610C", "4620A", "4670A", "6262A", "T470A", "2510B", "2510R", "2510" },
          "TwowayGen2", Channels::firstDefault },
        { { "6231A", "6241A", "6251B", "6261A" }, "ThreewayGen2", Channels::firstDefault },
        { { "3160A", "3170A", "3171A" }, "SubwooferGen1", Channels::all3 },
        { { "KX3161A" }, "KXSubwooferGen1", Channels::all3 },
        { { "KX Monitor" }, "KXMonitorGen1", Channels::unset },
        { { "3250A", "3260A", "3270A", "3271A", "3280A", "3282A" }, "SubwooferGen2", Channels::first3 },
        { { "5540A" }, "AesEbuDev", Channels::unset },
        { { "5540B" }, "AesEbuDevGen2", Channels::unset },
        { { "R550A", "R540A" }, "WooferExtensionGen2", Channels::firstDefault },
    };

    for (const auto& row : rows)
        for (const char* s : row.strings)
            if (modelString == s)
                for (const auto& c : classes())
                    if (juce::String (c.name) == row.className)
                        return { c.make(), row.channels, true };

    return { std::make_unique<UnKnowDevice>(), Channels::unset, false };
}

std::unique_ptr<DeviceModel> forClassName (const SetupField& className)
{
    // Every unit's section starts with its class name: plain ASCII is compared
    // byte by byte, letters folded as the framework folds them; a name with
    // anything beyond ASCII is left to the framework's comparison.
    const char* bytes = className.bytes();
    const size_t size = className.size();
    // An empty name counts as ASCII, then fails every length check below and ends as an
    // UnKnowDevice.
    const bool ascii = std::none_of (bytes, bytes + size, [] (char c) { return (unsigned char) c >= 0x80; });
    const juce::String text = ascii ? juce::String() : className.toString();
    const auto upper = [] (char c) { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; };
    for (const auto& c : classes())
    {
        // The length is compared first: it keeps std::equal from reading past the end of c.name,
        // and keeps "ThreewayGen1" (12 bytes) from matching "ThreewayGen1_1" (14). "twowaygen1"
        // does match "TwowayGen1".
        const bool same = ascii ? std::strlen (c.name) == size
                                      && std::equal (bytes, bytes + size, c.name,
                                                     [&upper] (char a, char b) { return upper (a) == upper (b); })
                                : text.equalsIgnoreCase (c.name);
        if (same)
            return c.make();
    }
    return std::make_unique<UnKnowDevice>();
}

std::unique_ptr<DeviceModel> forClassName (const juce::String& className)
{
    // Wrapped so that both overloads share one comparison; the temporary lives until the call
    // returns.
    return forClassName (SetupField (className));
}

// A className that matches an entry while the object is of another type makes the copy null; the
// loop then goes on and ends in the fallback.
std::unique_ptr<DeviceModel> clone (const DeviceModel& source, bool full)
{
    for (const auto& c : classes())
        if (source.className == c.name)
            if (auto copy = c.copy (source, full))
                return copy;
    // Any other class: the base copy only, as an unrecognised unit.
    return std::make_unique<UnKnowDevice> (source, full);
}
} // namespace DeviceModelFactory
