#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Where the application keeps its files on Linux. Every folder derives from
// HOME and the XDG base-directory variables (and the user-dirs file), read
// through an environment lookup, so pointing HOME at a temporary folder
// sandboxes a whole run. See "Folders on Linux" in docs/DESIGN.md.
class Folders
{
public:
    using Environment = std::function<juce::String (const juce::String& name)>;

    // The process environment.
    static Environment processEnvironment();

    explicit Folders (Environment environment = processEnvironment());

    juce::File home() const;
    // The user's documents and desktop: XDG_DOCUMENTS_DIR and XDG_DESKTOP_DIR of
    // the user-dirs file, else ~/Documents and ~/Desktop.
    juce::File documents() const;
    juce::File desktop() const;
    // "Varkelo/RNX4/Setup Files" in the documents: where setups are kept.
    juce::File setupFiles() const;
    // "Varkelo" in $XDG_STATE_HOME (default ~/.local/state), and the log in it.
    juce::File logFolder() const;
    juce::File logFile() const;
    // "rnx4-copies" beside the log: the notes of data folders' copies under
    // way (DataCopyJournal), the program's own.
    juce::File copyJournal() const;
    // "Varkelo/RNXv4.cfg" in $XDG_CONFIG_HOME (default ~/.config): per user.
    juce::File settingsFile() const;
    // The same name in the first of $XDG_CONFIG_DIRS (default /etc/xdg) that
    // has it: computer-wide values, read only. An empty File when none.
    juce::File systemSettingsFile() const;
    // "Varkelo/RNX4/TemplateSetup" in $XDG_DATA_HOME (default ~/.local/share):
    // the one template folder the application creates.
    juce::File userTemplateFolder() const;
    // "template.kvo" in the first "Varkelo/RNX4/TemplateSetup" of $XDG_DATA_HOME,
    // then of each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share), that
    // holds one; the user's folder when none does.
    juce::File templateFile() const;
    // The first "Varkelo/Tunefit" folder of the same search that holds the
    // optimiser (holdsOptimiser); the one of the first system data folder when
    // none does.
    juce::File optimiserFolder() const;
    // The optimiser package is in this folder: its kOptimiserScript exists as a file.
    static bool holdsOptimiser (const juce::File& folder);
    // The help video of this name in the first "Varkelo/RNX4/Help" of the same
    // search that holds it (the installer puts them there); the path in the
    // first system data folder when none does.
    juce::File helpVideo (const juce::String& name) const;

    static constexpr const char* kMaker = "Varkelo";
    static constexpr const char* kOptimiserScript = "run_stereo.sh";

private:
    juce::String variable (const char* name) const;
    juce::File baseFolder (const char* variableName, const char* underHome) const;
    juce::File userDir (const char* key, const char* underHome) const;
    juce::Array<juce::File> systemFolders (const char* variableName, const char* defaults) const;
    juce::Array<juce::File> dataFolders() const;

    Environment environment;
};
