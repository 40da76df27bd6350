/*
 * Looks the user up through withRecord, which lends the record to a callback. The record's strings
 * lie in that call's buffer, so each callback copies what it needs into a juce::String before the
 * buffer goes.
 */
#include "SystemUser.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace
{
// Calls `use` with the user's database record, read into a buffer of this
// call's own; false when there is none.
template <typename Use>
bool withRecord (Use&& use)
{
    long size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer ((size_t) size);
    passwd record {};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null `found` when no record matches, so both are tested.
    if (::getpwuid_r (::getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    use (*found);
    return true;
}
}

juce::String SystemUser::logonName()
{
    if (const char* user = std::getenv ("USER"); user != nullptr && user[0] != 0)
        return juce::String::fromUTF8 (user);
    juce::String name;
    withRecord ([&] (const passwd& pw) {
        if (pw.pw_name != nullptr)
            name = juce::String::fromUTF8 (pw.pw_name);
    });
    return name;
}

juce::String SystemUser::homeFolder()
{
    juce::String home;
    withRecord ([&] (const passwd& pw) {
        if (pw.pw_dir != nullptr && pw.pw_dir[0] == '/')
            home = juce::String::fromUTF8 (pw.pw_dir);
    });
    return home;
}
