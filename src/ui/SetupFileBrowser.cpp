#include "SetupFileBrowser.h"

#include "outside/FolderListing.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/ComposedName.h"
#include "ui/DialogWork.h"
#include "ui/FileSizeText.h"
#include "ui/NameOrder.h"
#include "ui/TypedLocation.h"

#include "jobs/MessageDispatch.h"

#include <algorithm>

namespace
{
// Type-ahead: letters typed within this time are one search.
constexpr juce::uint32 kTypeAheadMs = 1000;
constexpr int kRowHeight = 24;
// The dialog's timer: the reading note and, every fourth tick, the check of
// the folder shown.
constexpr int kTickMs = 250;
// A folder read faster than this is shown without the reading note.
constexpr juce::uint32 kReadingShownMs = 250;

juce::String timeText (juce::int64 ms)
{
    return ms > 0 ? juce::Time (ms).formatted ("%Y-%m-%d %H:%M") : juce::String();
}

void drawIcon (juce::Graphics& g, juce::Rectangle<float> box, bool folder, juce::Colour colour)
{
    g.setColour (colour.withAlpha (0.75f));
    if (folder)
    {
        auto body = box.reduced (1.0f, 3.0f).translated (0.0f, 1.0f);
        auto tab = body.removeFromTop (3.0f).removeFromLeft (body.getWidth() * 0.45f);
        g.fillRoundedRectangle (tab.translated (0.0f, -1.0f), 1.0f);
        g.fillRoundedRectangle (body, 1.5f);
    }
    else
    {
        const auto page = box.reduced (3.0f, 1.5f);
        g.drawRect (page, 1.2f);
        for (int i = 1; i <= 3; ++i)
        {
            const auto y = page.getY() + page.getHeight() * (float) i / 4.5f + 1.5f;
            g.drawHorizontalLine ((int) y, page.getX() + 2.0f, page.getRight() - 2.0f);
        }
    }
}

juce::Font listFont()
{
    return juce::Font (14.5f);
}
} // namespace

SetupFileBrowser::SetupFileBrowser (const juce::String& title, const juce::File& startFolder,
                                    const juce::String& filePattern, Mode chooserMode,
                                    std::vector<FileDialogPlaces::Place> placesToOffer, const juce::File& otherStart)
    : pattern (filePattern), mode (chooserMode), placeRows (std::move (placesToOffer))
{
    setWantsKeyboardFocus (false);

    addAndMakeVisible (titleLabel);
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (17.0f, juce::Font::bold));

    addAndMakeVisible (locationCaption);
    locationCaption.setText (TRANS ("Location:"), juce::dontSendNotification);
    addAndMakeVisible (location);
    location.setSelectAllWhenFocused (true);
    location.setJustification (juce::Justification::centredLeft);
    location.setFont (juce::Font (15.0f));
    location.onReturnKey = [this] { followLocation(); };
    location.first = [this] (const juce::KeyPress& k) { return dialogKey (k, &location); };
    addAndMakeVisible (upButton);
    upButton.setButtonText (TRANS ("Up"));
    upButton.setComponentID ("up");
    upButton.onClick = [this] { goUp(); };

    addAndMakeVisible (placesList);
    placesList.setModel (&placesModel);
    placesList.setRowHeight (kRowHeight);
    placesList.setOutlineThickness (1);
    placesList.first = [this] (const juce::KeyPress& k) { return dialogKey (k, &placesList); };

    addAndMakeVisible (list);
    list.setModel (this);
    list.setRowHeight (kRowHeight);
    list.setOutlineThickness (1);
    list.first = [this] (const juce::KeyPress& k) { return dialogKey (k, &list); };
    auto& header = list.getHeader();
    const int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::sortable;
    header.addColumn (TRANS ("Name"), nameColumn, 320, 120, -1, columnFlags);
    header.addColumn (TRANS ("Size"), sizeColumn, 80, 60, 160, columnFlags);
    header.addColumn (TRANS ("Modified"), modifiedColumn, 130, 90, 220, columnFlags);
    header.setStretchToFitActive (true);
    header.setSortColumnId (nameColumn, true);

    addChildComponent (note);
    note.setJustificationType (juce::Justification::topLeft);

    addAndMakeVisible (nameCaption);
    nameCaption.setText (TRANS ("File name:"), juce::dontSendNotification);
    addAndMakeVisible (name);
    name.setJustification (juce::Justification::centredLeft);
    // A click into the box selects its text, so that what is typed replaces it.
    name.setSelectAllWhenFocused (true);
    name.setFont (juce::Font (15.0f));
    name.onReturnKey = [this] { confirm(); };
    name.first = [this] (const juce::KeyPress& k) { return dialogKey (k, &name); };

    // A focused button is pressed by Space as by Return, as on a desktop.
    for (auto* b : { &upButton, &okButton, &cancelButton })
        b->first = [b] (const juce::KeyPress& k) {
            if (k.getModifiers().isAnyModifierKeyDown()
                || ! (k.isKeyCode (juce::KeyPress::spaceKey) || k.isKeyCode (juce::KeyPress::returnKey)))
                return false;
            b->triggerClick();
            return true;
        };
    addAndMakeVisible (okButton);
    okButton.setButtonText (mode == Mode::save ? TRANS ("Save") : TRANS ("Open"));
    okButton.onClick = [this] { confirm(); };
    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.setComponentID ("cancel");
    cancelButton.onClick = [this] { cancel(); };

    // Tab goes round in the order a user reads the dialog, starting where a
    // user types first: the first in the order is where the window puts the
    // focus when it gets the input focus.
    std::vector<juce::Component*> round { &location, &upButton, &placesList, &list, &name, &okButton, &cancelButton };
    const auto start = std::find (round.begin(), round.end(), mode == Mode::save ? static_cast<juce::Component*> (&name) : &list);
    std::rotate (round.begin(), start, round.end());
    int order = 1;
    for (auto* c : round)
        c->setExplicitFocusOrder (order++);

    juce::Desktop::getInstance().addFocusChangeListener (this);
    setSize (760, 500);
    listStarting ({ startFolder, otherStart, Folders().home() });
    startTimer (kTickMs);
}

SetupFileBrowser::~SetupFileBrowser()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    list.setModel (nullptr);
    placesList.setModel (nullptr);
}

juce::File SetupFileBrowser::joined (const juce::File& inFolder, const juce::String& childName)
{
    // By the name's bytes: File::getChildFile reads "~name" as a home folder.
    return FolderListing::childFile (inFolder, childName);
}

bool SetupFileBrowser::isPlainName (const juce::String& typed)
{
    return ! typed.containsChar ('/') && typed != "~" && typed.trim() != "." && typed.trim() != ".."
           && typed.trim().isNotEmpty();
}

void SetupFileBrowser::showFolder (const juce::File& newFolder)
{
    listStarting ({ newFolder });
}

void SetupFileBrowser::listStarting (std::vector<juce::File> candidates)
{
    candidates.erase (std::remove (candidates.begin(), candidates.end(), juce::File()), candidates.end());
    if (candidates.empty())
        return;
    const bool another = candidates.front() != folder;
    folder = candidates.front();
    rows.clear();
    leftOut = 0;
    message.clear();
    folderNote.clear();
    readingNote.clear();
    typedAhead.clear();
    readingNow = true;
    readingSince = juce::Time::getMillisecondCounter();
    // A name taken from a row belongs to the folder it was in.
    if (another && nameFromRow)
        name.clear();
    nameFromRow = false;
    rowName.clear();
    rowNameShown.clear();

    location.setText (folder.getFullPathName(), juce::dontSendNotification);
    upButton.setEnabled (folder.getParentDirectory() != folder);
    list.deselectAllRows();
    list.updateContent();
    list.getVerticalScrollBar().setCurrentRangeStart (0);
    list.repaint();
    updateNote();

    const auto generation = ++listGeneration;
    juce::Component::SafePointer<SetupFileBrowser> self (this);
    DialogWork::beside ([self, generation, candidates, p = pattern, column = sortColumn, forwards = sortForwards] {
        auto r = std::make_shared<Read> (readBeside (candidates, p, column, forwards));
        juce::MessageManager::callAsync ([self, generation, r] {
            if (self != nullptr && self->listGeneration == generation)
                self->read (std::move (*r));
        });
    });
}

SetupFileBrowser::Read SetupFileBrowser::readBeside (std::vector<juce::File> candidates, const juce::String& filePattern,
                                                     int column, bool forwards)
{
    auto& disk = DialogDisk::current();
    Read r;
    r.sortColumn = column;
    r.sortForwards = forwards;
    r.folder = candidates.front();
    // The first that is a folder, else the first.
    if (candidates.size() > 1)
        for (const auto& c : candidates)
            if (disk.kindOf (c) == DialogDisk::Kind::folder)
            {
                r.folder = c;
                break;
            }
    // The stamp before the listing: an entry made while it lists shows at the next look.
    r.listedAtMs = juce::Time::currentTimeMillis();
    r.stamp = disk.look (r.folder).stamp;
    const auto listing = disk.list (r.folder);
    r.opened = listing.opened;
    r.kind = listing.opened ? DialogDisk::Kind::folder : disk.kindOf (r.folder);
    const auto patterns = FolderListing::patternsOf (filePattern);
    r.rows.reserve (listing.entries.size());
    for (const auto& e : listing.entries)
    {
        if (! e.named())
        {
            ++r.leftOut;
            continue;
        }
        if (e.name.startsWithChar ('.'))
            continue;
        const bool folder = e.kind == FolderListing::Kind::folder;
        if (folder || (e.kind == FolderListing::Kind::file && FolderListing::matchesAny (e.raw, patterns, true)))
        {
            auto shown = ComposedName::of (e.name);
            auto order = NameOrder::keyOf (shown);
            r.rows.push_back ({ e.name, std::move (shown), std::move (order), folder, folder ? 0 : e.size, e.modifiedMs });
        }
    }
    sortRows (r.rows, column, forwards);
    return r;
}

void SetupFileBrowser::takeRows (Read& r)
{
    rows = std::move (r.rows);
    // Sorted beside in the order asked then: a click on a header since sorts again.
    if (r.sortColumn != sortColumn || r.sortForwards != sortForwards)
        sortRows (rows, sortColumn, sortForwards);
    leftOut = r.leftOut;
    shownStamp = r.stamp;
    shownListedAtMs = r.listedAtMs;
}

void SetupFileBrowser::read (Read r)
{
    readingNow = false;
    readingNote.clear();
    if (r.folder != folder)
    {
        folder = r.folder;
        if (! location.hasKeyboardFocus (false))
            location.setText (folder.getFullPathName(), juce::dontSendNotification);
        upButton.setEnabled (folder.getParentDirectory() != folder);
    }
    takeRows (r);
    if (! r.opened)
        folderNote = r.kind == DialogDisk::Kind::missing ? TRANS ("This folder is no longer there.")
                                                          : TRANS ("This folder cannot be read.");
    list.deselectAllRows();
    list.updateContent();
    list.repaint();
    int select = -1;
    for (int i = 0; i < numberOfRows() && selectAfterRead.isNotEmpty(); ++i)
        if (rows[(size_t) i].folder && rows[(size_t) i].name == selectAfterRead)
            select = i;
    selectAfterRead.clear();
    if (select < 0 && mode == Mode::open && ! rows.empty())
        select = 0;
    if (select >= 0)
    {
        // The dialog's own selection, for the keyboard: the name box keeps
        // what the user typed.
        const auto typed = name.getText();
        const bool fromRow = nameFromRow;
        const auto keptRowName = rowName, keptRowNameShown = rowNameShown;
        list.selectRow (select);
        name.setText (typed, juce::dontSendNotification);
        nameFromRow = fromRow;
        rowName = keptRowName;
        rowNameShown = keptRowNameShown;
    }
    updateNote();
}

bool SetupFileBrowser::waitUntilAnswered (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while ((readingNow || checksOut > 0) && juce::Time::getMillisecondCounter() < end)
        MessageDispatch::runFor (1);
    return ! readingNow && checksOut == 0;
}

void SetupFileBrowser::offerPlaces (std::vector<FileDialogPlaces::Source> sources)
{
    const auto generation = ++placesGeneration;
    placeLooks.assign (sources.size(), {});
    showPlaces();
    juce::Component::SafePointer<SetupFileBrowser> self (this);
    for (size_t s = 0; s < sources.size(); ++s)
        DialogWork::beside ([self, generation, s, source = sources[s]] {
            auto made = std::make_shared<std::vector<FileDialogPlaces::Place>> (source());
            juce::MessageManager::callAsync ([self, generation, s, made] {
                if (self != nullptr && self->placesGeneration == generation)
                    self->placesMade (s, std::move (*made), generation);
            });
        });
}

void SetupFileBrowser::placesMade (size_t source, std::vector<FileDialogPlaces::Place> made, juce::uint64 generation)
{
    auto& looks = placeLooks[source];
    juce::Component::SafePointer<SetupFileBrowser> self (this);
    for (auto& place : made)
    {
        const auto index = looks.size();
        // Each place on its own: a stalled one holds only its own look.
        DialogWork::beside ([self, generation, source, index, folder = place.folder] {
            const bool isFolder = DialogDisk::current().kindOf (folder) == DialogDisk::Kind::folder;
            juce::MessageManager::callAsync ([self, generation, source, index, isFolder] {
                if (self == nullptr || self->placesGeneration != generation)
                    return;
                self->placeLooks[source][index].isFolder = isFolder;
                self->showPlaces();
            });
        });
        looks.push_back ({ std::move (place), std::nullopt });
    }
}

void SetupFileBrowser::showPlaces()
{
    std::vector<FileDialogPlaces::Place> all;
    std::vector<bool> isFolder;
    for (const auto& looks : placeLooks)
        for (const auto& look : looks)
        {
            all.push_back (look.place);
            isFolder.push_back (look.isFolder.value_or (false));
        }
    // The place selected stays selected where a place comes before it.
    const int selected = placesList.getSelectedRow();
    const auto selectedFolder = selected >= 0 && selected < (int) placeRows.size() ? placeRows[(size_t) selected].folder
                                                                                   : juce::File();
    placeRows = FileDialogPlaces::offered (all, isFolder);
    placesList.updateContent();
    for (size_t i = 0; i < placeRows.size() && selectedFolder != juce::File(); ++i)
        if (placeRows[i].folder == selectedFolder && (int) i != selected)
            placesList.selectRow ((int) i, true, true);
    placesList.repaint();
}

void SetupFileBrowser::sortRows (std::vector<Row>& toSort, int column, bool forwards)
{
    std::sort (toSort.begin(), toSort.end(), [column, forwards] (const Row& a, const Row& b) {
        if (a.folder != b.folder)
            return a.folder;
        int c = 0;
        if (column == sizeColumn && a.size != b.size)
            c = a.size < b.size ? -1 : 1;
        else if (column == modifiedColumn && a.modifiedMs != b.modifiedMs)
            c = a.modifiedMs < b.modifiedMs ? -1 : 1;
        if (c == 0)
            c = NameOrder::compare (a.order, a.shown, b.order, b.shown);
        if (c == 0)
            c = a.name.compare (b.name);
        return forwards ? c < 0 : c > 0;
    });
}

void SetupFileBrowser::sortOrderChanged (int column, bool forwards)
{
    const int selected = list.getSelectedRow();
    const auto keep = selected >= 0 && selected < numberOfRows() ? rows[(size_t) selected].name : juce::String();
    const bool keepFolder = selected >= 0 && selected < numberOfRows() && rows[(size_t) selected].folder;
    sortColumn = column;
    sortForwards = forwards;
    sortRows (rows, sortColumn, sortForwards);
    list.updateContent();
    list.repaint();
    const auto typed = name.getText();
    const bool fromRow = nameFromRow;
    list.deselectAllRows();
    for (int i = 0; i < numberOfRows(); ++i)
        if (keep.isNotEmpty() && rows[(size_t) i].name == keep && rows[(size_t) i].folder == keepFolder)
        {
            list.selectRow (i);
            break;
        }
    name.setText (typed, juce::dontSendNotification);
    nameFromRow = fromRow;
}

juce::String SetupFileBrowser::rowText (int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return rows[(size_t) row].folder ? rows[(size_t) row].shown + "/" : rows[(size_t) row].shown;
}

juce::String SetupFileBrowser::noteText() const
{
    return note.isVisible() ? note.getText() : juce::String();
}

void SetupFileBrowser::say (const juce::String& text)
{
    message = text;
    updateNote();
}

void SetupFileBrowser::updateNote()
{
    juce::StringArray lines;
    if (readingNote.isNotEmpty())
        lines.add (readingNote);
    if (folderNote.isNotEmpty())
        lines.add (folderNote);
    if (message.isNotEmpty())
        lines.add (message);
    if (leftOut > 0)
        lines.add (TRANS ("Entries whose names cannot be shown are left out."));
    note.setText (lines.joinIntoString ("\n"), juce::dontSendNotification);
    note.setVisible (! lines.isEmpty());
    resized();
}

void SetupFileBrowser::updateReadingNote()
{
    juce::String now;
    if (readingNow)
    {
        const auto elapsed = juce::Time::getMillisecondCounter() - readingSince;
        if (elapsed >= (juce::uint32) notAnsweringMs)
            now = TRANS ("This folder does not answer.");
        else if (elapsed >= kReadingShownMs)
            now = TRANS ("Reading the folder...");
    }
    if (now != readingNote)
    {
        readingNote = now;
        updateNote();
    }
}

juce::uint64 SetupFileBrowser::check (std::vector<juce::File> paths, const juce::File& writable,
                                      std::function<void (const Kinds&, bool)> then)
{
    const auto generation = ++checkGeneration;
    const auto shown = listGeneration;
    ++checksOut;
    juce::Component::SafePointer<SetupFileBrowser> self (this);
    auto after = std::make_shared<std::function<void (const Kinds&, bool)>> (std::move (then));
    DialogWork::beside ([self, generation, shown, paths, writable, after] {
        auto& disk = DialogDisk::current();
        auto kinds = std::make_shared<Kinds>();
        for (const auto& p : paths)
            kinds->push_back (disk.kindOf (p));
        const bool canWrite = writable != juce::File() && disk.canWriteIn (writable);
        juce::MessageManager::callAsync ([self, generation, shown, kinds, canWrite, after] {
            if (self == nullptr)
                return;
            --self->checksOut;
            if (self->checkGeneration == generation && self->listGeneration == shown)
                (*after) (*kinds, canWrite);
            // A press whose check ended without a choice (a note, a folder
            // entered, or overtaken by another look) leaves the dialog
            // unanswered again; one that asks "Replace the file?" waits for it.
            if (self != nullptr && self->pressCheck == generation)
            {
                self->pressCheck = 0;
                if (! self->answering() && self->result == juce::File())
                    self->pressSettled();
            }
        });
    });
    return generation;
}

void SetupFileBrowser::pressed (juce::uint64 generation, const juce::File& file)
{
    if (mode != Mode::save)
        return;
    const bool before = answering();
    pressCheck = generation;
    pressedFor = file;
    if (! before && onAnswering)
        onAnswering (true);
}

void SetupFileBrowser::pressSettled()
{
    if (onAnswering)
        onAnswering (false);
}

void SetupFileBrowser::activate (int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const auto r = rows[(size_t) row];
    const auto target = joined (folder, r.name);
    if (r.folder)
    {
        enterChecked (target);
        return;
    }
    setNameFromRow (r);
    chooseFile (target, true);
}

void SetupFileBrowser::enterChecked (const juce::File& target)
{
    check ({ target }, {}, [this, target] (const Kinds& kinds, bool) {
        if (kinds[0] == DialogDisk::Kind::folder)
        {
            showFolder (target);
            return;
        }
        // Gone while it was shown: the listing as it is now, and why.
        const auto typed = name.getText();
        const bool fromRow = nameFromRow;
        showFolder (folder);
        name.setText (typed, juce::dontSendNotification);
        nameFromRow = fromRow;
        say ((kinds[0] == DialogDisk::Kind::unreachable ? TRANS ("This folder cannot be read.") : TRANS ("No such folder:"))
             + " " + target.getFullPathName());
    });
}

void SetupFileBrowser::setNameFromRow (const Row& row)
{
    // Shown composed, chosen by the row's own bytes while it stands as shown.
    name.setText (row.shown, juce::dontSendNotification);
    nameFromRow = true;
    rowName = row.name;
    rowNameShown = row.shown;
}

void SetupFileBrowser::selectedRowsChanged (int row)
{
    // A folder selected leaves the name as the user typed it.
    if (row >= 0 && row < numberOfRows() && ! rows[(size_t) row].folder)
        setNameFromRow (rows[(size_t) row]);
}

juce::File SetupFileBrowser::withExtension (const juce::File& inFolder, const juce::String& typed) const
{
    // One pattern of the form "*.ext": a name typed without it gets it.
    const bool oneExtension = pattern.startsWith ("*.") && ! pattern.substring (1).containsAnyOf (";*?");
    auto fileName = typed;
    if (mode == Mode::save && oneExtension && ! fileName.endsWithIgnoreCase (pattern.substring (1)))
        fileName << pattern.substring (1);
    return joined (inFolder, fileName);
}

std::vector<juce::String> SetupFileBrowser::listedAs (const juce::String& typed) const
{
    const auto shown = ComposedName::of (typed);
    std::vector<juce::String> listed;
    for (const auto& r : rows)
    {
        if (r.name == typed)
            return { typed };
        if (r.shown == shown)
            listed.push_back (r.name);
    }
    if (listed.empty())
        listed.push_back (typed);
    return listed;
}

void SetupFileBrowser::confirm()
{
    follow (name.getText(), true);
}

void SetupFileBrowser::followLocation()
{
    follow (location.getText(), false);
}

void SetupFileBrowser::follow (const juce::String& typed, bool fromNameBox)
{
    juce::File target;
    bool folderAsked = false;
    // The row's own bytes stand for the text only while the name box holds
    // what a row the user chose put there: the dialog's own selection (a
    // listing's first row) leaves a typed name to the look-alike check.
    auto plainName = nameFromRow && typed == rowNameShown && rowName.isNotEmpty() ? rowName : typed;
    if (fromNameBox && isPlainName (typed))
    {
        // A name, as typed: a space at its end is the name's, and is refused
        // with its reason, not cut off. A row's name shown composed is the
        // row's own, and so is the name typed as the row shows it (a name
        // written decomposed on the disk, typed composed); to save, with the
        // extension it gets.
        auto listed = listedAs (plainName);
        if (mode == Mode::save && listed.size() == 1 && listed.front() == plainName)
        {
            const auto asFile = withExtension (folder, plainName).getFileName();
            if (asFile != plainName && listedAs (asFile).front() != asFile)
                listed = listedAs (asFile);
        }
        if (listed.size() > 1)
        {
            // Rows that look the same and differ in their bytes: the user
            // picks the one meant, in the list, where the first of them is
            // selected.
            // Selected here, it is the user's to take with Return, also when
            // the listing had already selected it.
            for (int i = 0; i < numberOfRows(); ++i)
                if (rows[(size_t) i].name == listed.front())
                {
                    list.selectRow (i);
                    setNameFromRow (rows[(size_t) i]);
                }
            name.setText (typed, juce::dontSendNotification);
            say (TRANS ("Several files are listed under this name: choose one in the list."));
            return;
        }
        plainName = listed.front();
        target = joined (folder, plainName);
    }
    else
    {
        const auto typedPath = TypedLocation::of (typed, folder, Folders().home());
        if (! typedPath.valid)
            return;
        target = typedPath.target;
        folderAsked = typedPath.folderAsked;
    }
    const auto parent = target.getParentDirectory();
    const auto typedName = fromNameBox && isPlainName (typed) ? plainName : target.getFileName();
    const auto file = mode == Mode::save ? withExtension (parent, typedName) : target;
    pressed (check ({ target, parent, file }, mode == Mode::save ? parent : juce::File(),
           [this, target, parent, file, folderAsked, fromNameBox, typedName] (const Kinds& kinds, bool writable) {
               if (kinds[0] == DialogDisk::Kind::folder || (mode == Mode::save && kinds[2] == DialogDisk::Kind::folder))
               {
                   showFolder (kinds[0] == DialogDisk::Kind::folder ? target : file);
                   if (fromNameBox)
                       name.clear();
                   return;
               }
               if (folderAsked)
               {
                   say (TRANS ("No such folder:") + " " + target.getFullPathName());
                   return;
               }
               if (kinds[1] == DialogDisk::Kind::unreachable)
               {
                   say (TRANS ("This folder cannot be read.") + " " + parent.getFullPathName());
                   return;
               }
               if (kinds[1] != DialogDisk::Kind::folder)
               {
                   say (TRANS ("No such folder:") + " " + parent.getFullPathName());
                   return;
               }
               if (mode == Mode::save)
               {
                   if (refusal)
                   {
                       auto stem = typedName;
                       if (pattern.startsWith ("*.") && stem.endsWithIgnoreCase (pattern.substring (1)))
                           stem = stem.dropLastCharacters (pattern.length() - 1);
                       const auto reason = refusal (stem);
                       if (reason.isNotEmpty())
                       {
                           say (reason);
                           return;
                       }
                   }
                   afterCheck (file, false, { kinds[2], kinds[1] }, writable);
                   return;
               }
               afterCheck (file, false, { kinds[0], kinds[1] }, writable);
           }), file);
}

void SetupFileBrowser::chooseFile (const juce::File& file, bool listedHere)
{
    const auto parent = file.getParentDirectory();
    pressed (check ({ file, parent }, mode == Mode::save ? parent : juce::File(),
                    [this, file, listedHere] (const Kinds& kinds, bool writable) {
                        afterCheck (file, listedHere, kinds, writable);
                    }), file);
}

void SetupFileBrowser::afterCheck (const juce::File& file, bool listedHere, const Kinds& kinds, bool writable)
{
    using Kind = DialogDisk::Kind;
    const auto kind = kinds[0], parentKind = kinds[1];
    // Its folder cannot be searched (it became unreadable): not "no longer there".
    if (kind == Kind::unreachable)
    {
        say (TRANS ("This file cannot be read:") + " " + file.getFullPathName());
        return;
    }
    if (kind == Kind::missing && parentKind == Kind::missing)
    {
        // The folder went: its rows go, and the note says so.
        const auto typed = name.getText();
        showFolder (folder);
        name.setText (typed, juce::dontSendNotification);
        return;
    }
    if (mode == Mode::open && kind == Kind::missing)
    {
        if (listedHere)
        {
            // It went while it was shown: the listing as it is now, and why.
            const auto typed = name.getText();
            showFolder (folder);
            name.setText (typed, juce::dontSendNotification);
            say (TRANS ("This file is no longer there:") + " " + file.getFullPathName());
        }
        else
            say (TRANS ("No such file or folder:") + " " + file.getFullPathName());
        return;
    }
    // Only a regular file (or a link to one) is a file: never a FIFO or a
    // device, which a read would wait on and a save would replace.
    if (kind == Kind::other || kind == Kind::folder)
    {
        say (TRANS ("This is not a file:") + " " + file.getFullPathName());
        return;
    }
    if (mode == Mode::open && ! FolderListing::matches (file.getFileName().toStdString(), pattern, true))
    {
        say (TRANS ("Only these files can be chosen here:") + " " + pattern);
        return;
    }
    if (mode == Mode::save && ! writable)
    {
        say (TRANS ("This folder cannot be written:") + " " + file.getParentDirectory().getFullPathName());
        return;
    }
    if (mode == Mode::save && kind == Kind::file)
    {
        // Answered while the dialog is still there (it may have been ended
        // meanwhile) and still names that file.
        // The user's work from the press on: a quit waits for the answer.
        juce::Component::SafePointer<SetupFileBrowser> self (this);
        Alerts::Question question { Alerts::Question::Kind::yesNo, TRANS ("Replace the file?"),
                                    TRANS ("A file of this name exists already. Do you want to replace it?") + "\n"
                                        + ComposedName::of (file.getFileName()),
                                    {}, {}, {} };
        question.usersWork = true;
        replaceAsked = true;
        shellAlerts().ask (question, [self, file] (Alerts::Answer answer) {
            if (self == nullptr)
                return;
            self->replaceAsked = false;
            if (answer == Alerts::Answer::yes && self->result == juce::File())
                return self->finish (file);
            if (! self->answering() && self->result == juce::File())
                self->pressSettled();
        });
        return;
    }
    finish (file);
}

void SetupFileBrowser::finish (const juce::File& file)
{
    result = file;
    if (onDone)
        onDone();
}

void SetupFileBrowser::goUp()
{
    const auto parent = folder.getParentDirectory();
    if (parent == folder)
        return;
    const auto cameFrom = folder.getFileName();
    showFolder (parent);
    selectAfterRead = cameFrom;
}

void SetupFileBrowser::goToPlace (int index)
{
    if (index >= 0 && index < (int) placeRows.size())
        showFolder (placeRows[(size_t) index].folder);
}

void SetupFileBrowser::focusStart()
{
    juce::Component& start = mode == Mode::save ? static_cast<juce::Component&> (name) : list;
    // Not yet on the screen: the window hands the focus on when it gets it.
    if (! start.isShowing())
        return;
    start.grabKeyboardFocus();
    // Only once the window has the input focus does a component get it.
    focusStartReached = start.hasKeyboardFocus (true);
}

void SetupFileBrowser::globalFocusChanged (juce::Component* focused)
{
    // The focus ring follows the focus.
    repaint();
    // A text box the focus left shows no selection (a click back in selects
    // its text again).
    for (auto* box : { &location, &name })
        if (! box->hasKeyboardFocus (false) && ! box->getHighlightedRegion().isEmpty())
            box->setCaretPosition (box->getCaretPosition());
    if (focused == nullptr || ! isShowing())
        return;
    if (isParentOf (focused))
    {
        lastFocused = focused;
        return;
    }
    // The window itself took the focus (it came to the front, the window
    // manager gave it the input focus, perhaps once more): the focus goes
    // back where the user had it, or where a user types first.
    if (focused == getTopLevelComponent())
    {
        if (focusStartReached && lastFocused != nullptr && lastFocused->isShowing())
            lastFocused->grabKeyboardFocus();
        else
            focusStart();
    }
}

void SetupFileBrowser::timerCallback()
{
    updateReadingNote();
    if (++ticks % (1000 / kTickMs) != 0 || readingNow || watchPending || folderNote.isNotEmpty())
        return;
    // Once a second: is the folder shown still there, and as it was listed?
    watchPending = true;
    const auto watched = folder;
    const auto generation = listGeneration;
    juce::Component::SafePointer<SetupFileBrowser> self (this);
    DialogWork::beside ([self, watched, generation] {
        const auto look = DialogDisk::current().look (watched);
        juce::MessageManager::callAsync ([self, generation, look] {
            if (self == nullptr)
                return;
            if (self->listGeneration != generation || self->readingNow)
            {
                self->watchPending = false;
                return;
            }
            if (look.kind != DialogDisk::Kind::folder)
            {
                self->watchPending = false;
                self->showAgain();
                return;
            }
            // A time of change kept in whole seconds (or two, on some disks)
            // may not move for an entry made just after the listing: on such
            // a disk a folder changed within two seconds of it is listed again.
            const auto changedMs = look.stamp.modifiedNs / 1000000;
            const bool wholeSeconds = look.stamp.modifiedNs % 1000000000 == 0;
            if (look.stamp != self->shownStamp || (wholeSeconds && changedMs >= self->shownListedAtMs - 2000))
                self->refresh();
            else
                self->watchPending = false;
        });
    });
}

void SetupFileBrowser::showAgain()
{
    const auto typed = name.getText();
    showFolder (folder);
    name.setText (typed, juce::dontSendNotification);
}

void SetupFileBrowser::refresh()
{
    const auto generation = listGeneration;
    juce::Component::SafePointer<SetupFileBrowser> self (this);
    DialogWork::beside ([self, generation, shown = folder, p = pattern, column = sortColumn, forwards = sortForwards] {
        auto r = std::make_shared<Read> (readBeside ({ shown }, p, column, forwards));
        juce::MessageManager::callAsync ([self, generation, r] {
            if (self == nullptr)
                return;
            self->watchPending = false;
            if (self->listGeneration == generation && ! self->readingNow)
                self->refreshed (std::move (*r));
        });
    });
}

void SetupFileBrowser::refreshed (Read r)
{
    if (! r.opened)
    {
        showAgain();
        return;
    }
    // What the user has stays: the row selected (by its name), the name box
    // as typed, the place in the list.
    const int selected = list.getSelectedRow();
    const bool hadSelection = selected >= 0 && selected < numberOfRows();
    const auto keep = hadSelection ? rows[(size_t) selected].name : juce::String();
    const bool keepFolder = hadSelection && rows[(size_t) selected].folder;
    const auto typed = name.getText();
    const bool fromRow = nameFromRow;
    const auto keptRowName = rowName, keptRowNameShown = rowNameShown;
    const auto top = list.getVerticalScrollBar().getCurrentRangeStart();

    takeRows (r);
    list.deselectAllRows();
    list.updateContent();
    int nowAt = -1;
    for (int i = 0; i < numberOfRows() && hadSelection; ++i)
        if (rows[(size_t) i].name == keep && rows[(size_t) i].folder == keepFolder)
        {
            nowAt = i;
            list.selectRow (i, true);
            break;
        }
    name.setText (typed, juce::dontSendNotification);
    nameFromRow = fromRow;
    rowName = keptRowName;
    rowNameShown = keptRowNameShown;
    // The row selected stays where it was in view, however many rows came or
    // went above it; without one, the list keeps its place. Moved by its
    // view at once (a scroll bar tells its view only later).
    auto* view = list.getViewport();
    view->setViewPosition (view->getViewPositionX(),
                           juce::roundToInt (top) + (nowAt >= 0 ? (nowAt - selected) * list.getRowHeight() : 0));
    if (nowAt >= 0)
        list.scrollToEnsureRowIsOnscreen (nowAt);
    list.repaint();
    updateNote();
}

bool SetupFileBrowser::keyPressed (const juce::KeyPress& key)
{
    return dialogKey (key, nullptr);
}

bool SetupFileBrowser::dialogKey (const juce::KeyPress& key, juce::Component* from)
{
    const auto mods = key.getModifiers();
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::upKey) && mods.isAltDown())
    {
        goUp();
        return true;
    }
    const bool textBox = from == &location || from == &name;
    const auto c = key.getTextCharacter();
    if (textBox || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    if (c == '/' || c == '~')
    {
        startPath (c);
        return true;
    }
    if ((from == &list || from == &placesList) && key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        goUp();
        return true;
    }
    if (from == &list && (c > ' ' || (c == ' ' && typedAhead.isNotEmpty())))
        return typeAhead (c);
    return false;
}

bool SetupFileBrowser::typeAhead (juce::juce_wchar c)
{
    const auto now = clock();
    if (now - lastTypedMs > kTypeAheadMs)
        typedAhead.clear();
    lastTypedMs = now;
    typedAhead += juce::String::charToString (c);
    for (int i = 0; i < numberOfRows(); ++i)
        if (rows[(size_t) i].shown.startsWithIgnoreCase (typedAhead))
        {
            list.selectRow (i);
            break;
        }
    return true;
}

void SetupFileBrowser::startPath (juce::juce_wchar c)
{
    location.grabKeyboardFocus();
    location.setText (juce::String::charToString (c), juce::dontSendNotification);
    location.moveCaretToEnd();
}

int SetupFileBrowser::nameTextWidth() const
{
    return list.getHeader().getColumnWidth (nameColumn) - kRowHeight - 8;
}

juce::String SetupFileBrowser::cutInMiddle (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const int length = text.length();
    auto cut = [&] (int kept) {
        const int head = (kept + 1) / 2;
        return text.substring (0, head) + ellipsis + text.substring (length - (kept - head));
    };
    int low = 0, high = length - 1;
    while (low < high)
    {
        const int mid = (low + high + 1) / 2;
        if (font.getStringWidthFloat (cut (mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return cut (low);
}

void SetupFileBrowser::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));
}

void SetupFileBrowser::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const auto& r = rows[(size_t) row];
    const auto colour = findColour (juce::Label::textColourId);
    g.setFont (listFont());
    if (column == nameColumn)
    {
        drawIcon (g, juce::Rectangle<float> (6.0f, 0.0f, (float) height - 6.0f, (float) height).reduced (0.0f, 4.0f),
                  r.folder, colour);
        const int textX = height + 2;
        g.setColour (colour);
        g.drawText (cutInMiddle (r.shown, g.getCurrentFont(), (float) (width - textX - 6)), textX, 0, width - textX - 6,
                    height, juce::Justification::centredLeft, false);
        return;
    }
    g.setColour (colour.withAlpha (0.8f));
    const auto text = column == sizeColumn ? (r.folder ? juce::String() : FileSizeText::of (r.size)) : timeText (r.modifiedMs);
    g.drawText (text, 6, 0, width - 12, height,
                column == sizeColumn ? juce::Justification::centredRight : juce::Justification::centredLeft, true);
}

juce::String SetupFileBrowser::getCellTooltip (int row, int column)
{
    return column == nameColumn ? nameTooltip (row) : juce::String();
}

juce::String SetupFileBrowser::nameTooltip (int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    const auto& n = rows[(size_t) row].shown;
    return listFont().getStringWidthFloat (n) > (float) nameTextWidth() ? n : juce::String();
}

void SetupFileBrowser::PlacesModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto& places = browser.placeRows;
    if (row < 0 || row >= (int) places.size())
        return;
    if (selected)
        g.fillAll (browser.findColour (juce::TextEditor::highlightColourId));
    const auto colour = browser.findColour (juce::Label::textColourId);
    // A line between the places, the disks and the recent folders.
    if (row > 0 && places[(size_t) row].kind != places[(size_t) row - 1].kind)
    {
        g.setColour (colour.withAlpha (0.3f));
        g.drawHorizontalLine (0, 4.0f, (float) width - 4.0f);
    }
    drawIcon (g, juce::Rectangle<float> (6.0f, 0.0f, (float) height - 6.0f, (float) height).reduced (0.0f, 4.0f), true,
              colour);
    g.setColour (colour);
    g.setFont (listFont());
    const int textX = height + 2;
    g.drawText (SetupFileBrowser::cutInMiddle (places[(size_t) row].label, g.getCurrentFont(), (float) (width - textX - 4)),
                textX, 0, width - textX - 4, height, juce::Justification::centredLeft, false);
}

juce::String SetupFileBrowser::PlacesModel::getTooltipForRow (int row)
{
    const auto& places = browser.placeRows;
    return row >= 0 && row < (int) places.size() ? places[(size_t) row].folder.getFullPathName() : juce::String();
}

void SetupFileBrowser::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

juce::Point<int> SetupFileBrowser::fittedSize (juce::Point<int> kept, juce::Rectangle<int> userArea, juce::Point<int> minimum,
                                               juce::BorderSize<int> frame)
{
    if (kept.x < minimum.x || kept.y < minimum.y)
        return {};
    // Kept on a larger display: as large as this one's user area holds, the
    // window's frame included, never below the dialog's least size.
    const int roomX = userArea.getWidth() - frame.getLeftAndRight();
    const int roomY = userArea.getHeight() - frame.getTopAndBottom();
    return { juce::jmax (minimum.x, juce::jmin (kept.x, roomX)), juce::jmax (minimum.y, juce::jmin (kept.y, roomY)) };
}

juce::Component* SetupFileBrowser::focusRingAround() const
{
    for (auto* c : std::initializer_list<const juce::Component*> { &location, &upButton, &placesList, &list, &name, &okButton,
                                                                   &cancelButton })
        if (c->hasKeyboardFocus (true))
            return const_cast<juce::Component*> (c);
    return pictureFocus.getComponent();
}

void SetupFileBrowser::paintOverChildren (juce::Graphics& g)
{
    // Every control that takes the focus shows it, as a desktop's do: a ring
    // of the theme's focus colour just outside the control.
    if (auto* c = focusRingAround())
    {
        g.setColour (findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRoundedRectangle (c->getBounds().toFloat().expanded (2.0f), 3.0f, 2.0f);
    }
}

void SetupFileBrowser::resized()
{
    auto area = getLocalBounds().reduced (10);
    titleLabel.setBounds (area.removeFromTop (26));
    area.removeFromTop (4);
    auto top = area.removeFromTop (28);
    locationCaption.setBounds (top.removeFromLeft (90));
    upButton.setBounds (top.removeFromRight (90));
    location.setBounds (top.withTrimmedRight (8));
    area.removeFromTop (8);

    auto buttons = area.removeFromBottom (30);
    cancelButton.setBounds (buttons.removeFromRight (100));
    buttons.removeFromRight (8);
    okButton.setBounds (buttons.removeFromRight (100));
    area.removeFromBottom (8);
    auto nameRow = area.removeFromBottom (28);
    nameCaption.setBounds (nameRow.removeFromLeft (110));
    name.setBounds (nameRow);
    area.removeFromBottom (6);
    if (note.isVisible())
    {
        const int lines = juce::StringArray::fromLines (note.getText()).size();
        note.setBounds (area.removeFromBottom (20 * lines + 4));
        area.removeFromBottom (2);
    }
    placesList.setBounds (area.removeFromLeft (juce::jlimit (120, 200, area.getWidth() / 4)));
    area.removeFromLeft (6);
    list.setBounds (area);
    // The focus ring is drawn around the controls' bounds: where they moved
    // (a note came under the list), the old ring goes and the new is drawn.
    repaint();
}
