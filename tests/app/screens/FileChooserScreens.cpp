#include "Screens.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "outside/MountTable.h"
#include "ui/FileDialogPlaces.h"
#include "ui/SetupFileBrowser.h"
#include "ui/VarkeloLookAndFeel.h"

#include <fstream>

namespace
{
// The program's own file chooser in its states. "Setup Files" holds a few
// setups of several sizes and a folder; with the room online it also holds a
// file whose name is not UTF-8, left out with the note. The places offer a
// disk from a made-up mount table and a recent folder.
const juce::Time kStamp (2026, 2, 14, 16, 45, 0, 0, false);

juce::File fill (screens::Context& c)
{
    const auto folder = c.controller.setupFilesFolder;
    folder.getChildFile ("Archiv").createDirectory();
    folder.getChildFile ("Archiv").setLastModificationTime (kStamp);
    int i = 0;
    for (const auto* name : { "Regie.kvo", "Studio B.kvo", "Mischung 5.1.kvo", "setup 2.kvo", "setup 10.kvo", "aufnahme.kvo" })
    {
        const auto f = folder.getChildFile (name);
        ++i;
        f.replaceWithText (juce::String::repeatedString ("-", 700 * i * i));
        f.setLastModificationTime (kStamp - juce::RelativeTime::hours (26.0 * i));
    }
    if (c.full)
        std::ofstream (FolderListing::child (FolderListing::pathOf (folder), "Regie 100\x80 Studio Aufstellung.kvo")) << "-";
    return folder;
}

std::vector<FileDialogPlaces::Place> places (screens::Context& c)
{
    const auto disk = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("USB STICK");
    disk.createDirectory();
    auto disks = MountTable::userDisksIn ("/dev/sdb1 /media/tester/USB\\040STICK vfat rw 0 0\n");
    disks.add (disk.getFullPathName());
    return FileDialogPlaces::list (Folders(), disks, { c.controller.setupFilesFolder.getChildFile ("Archiv").getFullPathName() });
}

// The browser on a filled "Setup Files" (filled first: the recent folder is
// offered only when it exists).
std::unique_ptr<SetupFileBrowser> browserOn (screens::Context& c, const juce::String& title, SetupFileBrowser::Mode mode,
                                             const juce::String& sub = {})
{
    auto folder = fill (c);
    if (sub.isNotEmpty())
    {
        folder = folder.getChildFile (sub);
        folder.createDirectory();
    }
    auto b = std::make_unique<SetupFileBrowser> (title, folder, "*.kvo", mode, places (c));
    b->waitUntilAnswered (10000);
    return b;
}

std::unique_ptr<juce::Component> shown (std::unique_ptr<SetupFileBrowser> browser)
{
    return std::unique_ptr<juce::Component> (std::move (browser));
}

screens::Register save { { "setup-file-chooser", 760, 500, [] (screens::Context& c) {
                              auto b = browserOn (c, "RNX4 - Save As...", SetupFileBrowser::Mode::save);
                              b->nameBox().setText ("Regie neu");
                              return shown (std::move (b));
                          } } };

screens::Register open { { "setup-file-open", 760, 500, [] (screens::Context& c) {
                              auto b = browserOn (c, "RNX4 - Open the KVO File...", SetupFileBrowser::Mode::open);
                              b->fileList().selectRow (3);
                              return shown (std::move (b));
                          } } };

// A path typed that cannot be followed: said under the list.
screens::Register typed { { "setup-file-typed-path", 760, 500, [] (screens::Context& c) {
                               auto b = browserOn (c, "RNX4 - Save As...", SetupFileBrowser::Mode::save);
                               b->nameBox().setText ("Konzert/Regie");
                               b->confirm();
                               b->waitUntilAnswered (10000);
                               return shown (std::move (b));
                           } } };

// The folder shown was deleted: a note, an empty list, Up and the places still there.
std::unique_ptr<SetupFileBrowser> onAFolderThatWent (screens::Context& c)
{
    auto b = browserOn (c, "RNX4 - Open the KVO File...", SetupFileBrowser::Mode::open, "Verschwunden");
    const auto folder = b->currentFolder();
    folder.deleteFile();
    b->showFolder (folder);
    b->waitUntilAnswered (10000);
    return b;
}

screens::Register gone { { "setup-file-gone", 760, 500, [] (screens::Context& c) { return shown (onAFolderThatWent (c)); } } };

// The keyboard's place drawn: on the Save button, and on the list to open.
screens::Register focusButton { { "setup-file-focus-button", 760, 500, [] (screens::Context& c) {
                                     auto b = browserOn (c, "RNX4 - Save As...", SetupFileBrowser::Mode::save);
                                     b->nameBox().setText ("Regie neu");
                                     b->showFocusFor (b->confirmButton());
                                     return shown (std::move (b));
                                 } } };

screens::Register focusList { { "setup-file-focus-list", 760, 500, [] (screens::Context& c) {
                                   auto b = browserOn (c, "RNX4 - Open the KVO File...", SetupFileBrowser::Mode::open);
                                   b->showFocusFor (b->fileList());
                                   return shown (std::move (b));
                               } } };

// Long names cut in their middle, so that two that differ near their end stay apart.
screens::Register longNames { { "setup-file-long-names", 760, 500, [] (screens::Context& c) {
                                   fill (c);
                                   const auto folder = c.controller.setupFilesFolder.getChildFile ("Lang");
                                   folder.createDirectory();
                                   const auto stem = juce::String::repeatedString ("Aufstellung Regie ", 12);
                                   for (const auto* end : { "Version A.kvo", "Version B.kvo" })
                                   {
                                       // Written directly: a safe write's temporary name would be too long.
                                       std::ofstream (folder.getChildFile (stem + end).getFullPathName().toStdString()) << "-";
                                       folder.getChildFile (stem + end).setLastModificationTime (kStamp);
                                   }
                                   auto b = std::make_unique<SetupFileBrowser> ("RNX4 - Open the KVO File...", folder, "*.kvo",
                                                                                SetupFileBrowser::Mode::open, places (c));
                                   b->waitUntilAnswered (10000);
                                   return shown (std::move (b));
                               } } };
} // namespace

namespace
{
// The focus on the list while a note stands under it: the ring around the
// list's bounds as they are with the note.
screens::Register focusNote { { "setup-file-focus-note", 760, 500, [] (screens::Context& c) {
                                   auto b = onAFolderThatWent (c);
                                   b->showFocusFor (b->fileList());
                                   return shown (std::move (b));
                               } } };

// The location box's text selected, as a click or Tab into it leaves it.
screens::Register locationSelected { { "setup-file-location-selected", 760, 500, [] (screens::Context& c) {
                                          auto b = browserOn (c, "RNX4 - Save As...", SetupFileBrowser::Mode::save);
                                          auto& box = b->locationBox();
                                          box.setHighlightedRegion ({ 0, box.getText().length() });
                                          b->showFocusFor (box);
                                          return shown (std::move (b));
                                      } } };

// "Replace the file?" with the answer Return gives (Yes) showing the focus.
screens::Register replaceQuestion { { "setup-file-replace-question", 520, 200, [] (screens::Context&) {
                                         auto box = std::make_unique<juce::AlertWindow> (
                                             TRANS ("Replace the file?"),
                                             TRANS ("A file of this name exists already. Do you want to replace it?") + "\nRegie.kvo",
                                             juce::MessageBoxIconType::QuestionIcon);
                                         box->addButton (TRANS ("Yes"), 1);
                                         box->addButton (TRANS ("No"), 0);
                                         for (auto* child : box->getChildren())
                                             if (auto* button = dynamic_cast<juce::TextButton*> (child))
                                                 if (button->getButtonText() == TRANS ("Yes"))
                                                     button->getProperties().set (VarkeloLookAndFeel::focusShownProperty, true);
                                         return std::unique_ptr<juce::Component> (std::move (box));
                                     } } };
} // namespace
