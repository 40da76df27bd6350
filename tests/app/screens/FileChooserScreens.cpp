#include "Screens.h"
#include "outside/FolderListing.h"
#include "ui/SetupFileBrowser.h"

#include <fstream>

namespace
{
// The program's own file chooser in save mode, in "Setup Files" with a few
// setups and a folder; with the room online the folder also holds a file
// whose name is not UTF-8, left out with the note.
screens::Register chooser { { "setup-file-chooser", 560, 420, [] (screens::Context& c) {
                                 const auto folder = c.controller.setupFilesFolder;
                                 folder.getChildFile ("Archiv").createDirectory();
                                 for (const auto* name : { "Regie.kvo", "Studio B.kvo", "Mischung 5.1.kvo" })
                                     folder.getChildFile (name).replaceWithText ("-");
                                 if (c.full)
                                     std::ofstream (FolderListing::child (FolderListing::pathOf (folder),
                                                                          "Regie 100\x80 Studio Aufstellung.kvo"))
                                         << "-";
                                 auto browser = std::make_unique<SetupFileBrowser> (folder, "*.kvo",
                                                                                    SetupFileBrowser::Mode::save);
                                 browser->nameBox().setText ("Regie neu");
                                 return std::unique_ptr<juce::Component> (std::move (browser));
                             } } };
} // namespace
