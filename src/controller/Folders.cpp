/*
 * Works out the application's paths by reading variables through the stored lookup, again on each
 * call, so nothing is cached. A variable's absolute path wins, else a default under the home
 * folder is used. Searches walk an ordered folder list and take the first that holds the wanted
 * file. Nothing here creates a folder, so a returned path may not exist yet.
 */
#include "Folders.h"
#include "SystemUser.h"

#include <cstdlib>

namespace
{
// XDG values must be absolute paths; anything else is ignored.
bool usable (const juce::String& path) { return path.startsWithChar ('/'); }
} // namespace

Folders::Environment Folders::processEnvironment()
{
    // An unset variable and an empty one both come back as an empty string, which the callers
    // treat as no value.
    return [] (const juce::String& name) {
        const char* value = std::getenv (name.toRawUTF8());
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    };
}

Folders::Folders (Environment e) : environment (std::move (e)) {}

juce::String Folders::variable (const char* name) const
{
    // With a null lookup every variable reads as empty, so the defaults apply throughout.
    return environment != nullptr ? environment (name) : juce::String();
}

juce::File Folders::home() const
{
    const auto h = variable ("HOME");
    if (usable (h))
        return juce::File (h);
    // Reached when HOME is empty or relative; /tmp is the last resort, so the result is always an
    // absolute path.
    if (const auto fromDatabase = SystemUser::homeFolder(); fromDatabase.isNotEmpty())
        return juce::File (fromDatabase);
    return juce::File ("/tmp");
}

juce::File Folders::baseFolder (const char* variableName, const char* underHome) const
{
    const auto v = variable (variableName);
    return usable (v) ? juce::File (v) : home().getChildFile (underHome);
}

juce::File Folders::userDir (const char* key, const char* underHome) const
{
    // Lines of the user-dirs file read: KEY="$HOME/Folder" or KEY="/absolute/path".
    const auto file = baseFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("user-dirs.dirs");
    juce::StringArray lines;
    if (file.existsAsFile())
        lines.addLines (file.loadFileAsString());
    for (const auto& raw : lines)
    {
        const auto line = raw.trim();
        // The "=" is part of the match, so a key that merely begins with this one is not taken.
        if (! line.startsWith (juce::String (key) + "="))
            continue;
        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        // The five characters of $HOME are swapped for the home path: with home /home/u,
        // "$HOME/Desk" becomes "/home/u/Desk". A value that is still not absolute is skipped and
        // later lines are tried.
        if (value.startsWith ("$HOME"))
            value = home().getFullPathName() + value.substring (5);
        if (usable (value))
            return juce::File (value);
    }
    return home().getChildFile (underHome);
}

juce::Array<juce::File> Folders::systemFolders (const char* variableName, const char* defaults) const
{
    auto list = variable (variableName);
    // A blank list counts as unset, but one with only relative entries does not: it gives an empty
    // array, without the defaults. From "/a:b:/c" come /a and /c.
    if (list.trim().isEmpty())
        list = defaults;
    juce::Array<juce::File> folders;
    for (const auto& part : juce::StringArray::fromTokens (list, ":", ""))
        if (usable (part))
            folders.add (juce::File (part));
    return folders;
}

juce::Array<juce::File> Folders::dataFolders() const
{
    juce::Array<juce::File> folders;
    // The user's folder goes in first, so it wins the searches and the list is never empty.
    folders.add (baseFolder ("XDG_DATA_HOME", ".local/share"));
    folders.addArray (systemFolders ("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    return folders;
}

juce::File Folders::documents() const { return userDir ("XDG_DOCUMENTS_DIR", "Documents"); }
juce::File Folders::desktop() const { return userDir ("XDG_DESKTOP_DIR", "Desktop"); }
juce::File Folders::setupFiles() const { return documents().getChildFile (kMaker).getChildFile ("RNX4").getChildFile ("Setup Files"); }

juce::File Folders::logFolder() const { return baseFolder ("XDG_STATE_HOME", ".local/state").getChildFile (kMaker); }
juce::File Folders::logFile() const { return logFolder().getChildFile ("rnx4.log"); }
juce::File Folders::copyJournal() const { return logFolder().getChildFile ("rnx4-copies"); }

juce::File Folders::settingsFile() const
{
    return baseFolder ("XDG_CONFIG_HOME", ".config").getChildFile (kMaker).getChildFile ("RNXv4.cfg");
}

juce::File Folders::systemSettingsFile() const
{
    for (const auto& folder : systemFolders ("XDG_CONFIG_DIRS", "/etc/xdg"))
    {
        const auto f = folder.getChildFile (kMaker).getChildFile ("RNXv4.cfg");
        if (f.existsAsFile())
            return f;
    }
    // The empty File tells the caller that no system-wide settings exist.
    return {};
}

juce::File Folders::userTemplateFolder() const
{
    return baseFolder ("XDG_DATA_HOME", ".local/share").getChildFile (kMaker).getChildFile ("RNX4").getChildFile (
        "TemplateSetup");
}

juce::File Folders::templateFile() const
{
    for (const auto& folder : dataFolders())
    {
        const auto f = folder.getChildFile (kMaker).getChildFile ("RNX4").getChildFile ("TemplateSetup").getChildFile (
            "template.kvo");
        if (f.existsAsFile())
            return f;
    }
    return userTemplateFolder().getChildFile ("template.kvo");
}

juce::File Folders::optimiserFolder() const
{
    const auto folders = dataFolders();
    // The first that holds the optimiser: an empty or half-removed folder
    // earlier in the search never hides a package installed later in it.
    for (const auto& folder : folders)
    {
        const auto f = folder.getChildFile (kMaker).getChildFile ("Tunefit");
        if (holdsOptimiser (f))
            return f;
    }
    // Index 1 is the first system folder. It is missing when XDG_DATA_DIRS holds no absolute path,
    // and then the user's folder at index 0 serves.
    const auto& fallback = folders.size() > 1 ? folders.getReference (1) : folders.getReference (0);
    return fallback.getChildFile (kMaker).getChildFile ("Tunefit");
}

bool Folders::holdsOptimiser (const juce::File& folder)
{
    // The empty File is turned away before a child path is built from it.
    return folder != juce::File() && folder.getChildFile (kOptimiserScript).existsAsFile();
}

juce::File Folders::helpVideo (const juce::String& name) const
{
    const auto folders = dataFolders();
    for (const auto& folder : folders)
    {
        const auto f = folder.getChildFile (kMaker).getChildFile ("RNX4").getChildFile ("Help").getChildFile (name);
        if (f.existsAsFile())
            return f;
    }
    // Same fallback as optimiserFolder; the caller gets a path even though no such video was
    // found.
    const auto& fallback = folders.size() > 1 ? folders.getReference (1) : folders.getReference (0);
    return fallback.getChildFile (kMaker).getChildFile ("RNX4").getChildFile ("Help").getChildFile (name);
}
