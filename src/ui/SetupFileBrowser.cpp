#include "SetupFileBrowser.h"

#include "outside/FolderListing.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/FileSizeText.h"
#include "ui/NameOrder.h"
#include "ui/TypedLocation.h"

#include <algorithm>

namespace
{
// Type-ahead: letters typed within this time are one search.
constexpr juce::uint32 kTypeAheadMs = 1000;
constexpr int kRowHeight = 24;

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
                                    std::vector<FileDialogPlaces::Place> placesToOffer)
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
    name.setFont (juce::Font (15.0f));
    name.onReturnKey = [this] { confirm(); };
    name.first = [this] (const juce::KeyPress& k) { return dialogKey (k, &name); };

    addAndMakeVisible (okButton);
    okButton.setButtonText (mode == Mode::save ? TRANS ("Save") : TRANS ("Open"));
    okButton.onClick = [this] { confirm(); };
    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText (TRANS ("Cancel"));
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
    showFolder (startFolder.isDirectory() ? startFolder : Folders().home());
    setSize (760, 500);
    startTimer (1000);
}

SetupFileBrowser::~SetupFileBrowser()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    list.setModel (nullptr);
    placesList.setModel (nullptr);
}

void SetupFileBrowser::showFolder (const juce::File& newFolder)
{
    folder = newFolder;
    rows.clear();
    leftOut = 0;
    message.clear();
    folderNote.clear();
    typedAhead.clear();
    const auto listing = FolderListing::of (folder);
    if (! listing.opened)
        folderNote = folder.isDirectory() ? TRANS ("This folder cannot be read.") : TRANS ("This folder is no longer there.");
    const auto patterns = FolderListing::patternsOf (pattern);
    for (const auto& e : listing.entries)
    {
        if (! e.named())
        {
            ++leftOut;
            continue;
        }
        if (e.name.startsWithChar ('.'))
            continue;
        if (e.kind == FolderListing::Kind::folder)
            rows.push_back ({ e.name, true, 0, e.modifiedMs });
        else if (e.kind == FolderListing::Kind::file && FolderListing::matchesAny (e.raw, patterns, true))
            rows.push_back ({ e.name, false, e.size, e.modifiedMs });
    }
    sortRows();

    location.setText (folder.getFullPathName(), juce::dontSendNotification);
    upButton.setEnabled (folder.getParentDirectory() != folder);
    list.deselectAllRows();
    list.updateContent();
    list.getVerticalScrollBar().setCurrentRangeStart (0);
    list.repaint();
    if (mode == Mode::open && ! rows.empty())
        list.selectRow (0);
    updateNote();
}

void SetupFileBrowser::sortRows()
{
    const int column = sortColumn;
    const bool forwards = sortForwards;
    std::sort (rows.begin(), rows.end(), [column, forwards] (const Row& a, const Row& b) {
        if (a.folder != b.folder)
            return a.folder;
        int c = 0;
        if (column == sizeColumn && a.size != b.size)
            c = a.size < b.size ? -1 : 1;
        else if (column == modifiedColumn && a.modifiedMs != b.modifiedMs)
            c = a.modifiedMs < b.modifiedMs ? -1 : 1;
        if (c == 0)
            c = NameOrder::compare (a.name, b.name);
        if (c == 0)
            c = a.name.compare (b.name);
        return forwards ? c < 0 : c > 0;
    });
}

void SetupFileBrowser::sortOrderChanged (int column, bool forwards)
{
    const int selected = list.getSelectedRow();
    const auto keep = selected >= 0 && selected < numberOfRows() ? rows[(size_t) selected].name : juce::String();
    sortColumn = column;
    sortForwards = forwards;
    sortRows();
    list.updateContent();
    list.repaint();
    for (int i = 0; i < numberOfRows(); ++i)
        if (keep.isNotEmpty() && rows[(size_t) i].name == keep)
            list.selectRow (i);
}

juce::String SetupFileBrowser::rowText (int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return rows[(size_t) row].folder ? rows[(size_t) row].name + "/" : rows[(size_t) row].name;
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

void SetupFileBrowser::activate (int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const auto r = rows[(size_t) row];
    const auto target = folder.getChildFile (r.name);
    if (r.folder)
    {
        if (target.isDirectory())
            showFolder (target);
        else
        {
            // Gone while it was shown: the listing as it is now, and why.
            showFolder (folder);
            say (TRANS ("No such folder:") + " " + target.getFullPathName());
        }
        return;
    }
    name.setText (r.name, juce::dontSendNotification);
    chooseFile (target);
}

void SetupFileBrowser::selectedRowsChanged (int row)
{
    // A folder selected leaves the name as the user typed it.
    if (row >= 0 && row < numberOfRows() && ! rows[(size_t) row].folder)
        name.setText (rows[(size_t) row].name, juce::dontSendNotification);
}

juce::File SetupFileBrowser::withExtension (const juce::File& inFolder, const juce::String& typed) const
{
    // One pattern of the form "*.ext": a name typed without it gets it.
    const bool oneExtension = pattern.startsWith ("*.") && ! pattern.substring (1).containsAnyOf (";*?");
    auto fileName = typed;
    if (mode == Mode::save && oneExtension && ! fileName.endsWithIgnoreCase (pattern.substring (1)))
        fileName << pattern.substring (1);
    return inFolder.getChildFile (fileName);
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
    const auto typedPath = TypedLocation::of (typed, folder, Folders().home());
    if (! typedPath.valid)
        return;
    const auto target = typedPath.target;
    if (target.isDirectory())
    {
        showFolder (target);
        if (fromNameBox)
            name.clear();
        return;
    }
    if (typedPath.folderAsked)
    {
        say (TRANS ("No such folder:") + " " + target.getFullPathName());
        return;
    }
    const auto parent = target.getParentDirectory();
    if (! parent.isDirectory())
    {
        say (TRANS ("No such folder:") + " " + parent.getFullPathName());
        return;
    }
    if (mode == Mode::save)
    {
        const auto file = withExtension (parent, target.getFileName());
        if (file.isDirectory())
        {
            showFolder (file);
            if (fromNameBox)
                name.clear();
            return;
        }
        chooseFile (file);
        return;
    }
    chooseFile (target);
}

void SetupFileBrowser::chooseFile (const juce::File& file)
{
    if (folderNote.isEmpty() && ! folder.isDirectory())
        timerCallback();
    const bool listedHere = file.getParentDirectory() == folder
                            && std::any_of (rows.begin(), rows.end(), [&file] (const Row& r) {
                                   return ! r.folder && r.name == file.getFileName();
                               });
    if (mode == Mode::open && ! file.exists())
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
    if (file.exists() && ! file.existsAsFile())
    {
        say (TRANS ("This is not a file:") + " " + file.getFullPathName());
        return;
    }
    if (mode == Mode::open && ! FolderListing::matches (file.getFileName().toStdString(), pattern, true))
    {
        say (TRANS ("Only these files can be chosen here:") + " " + pattern);
        return;
    }
    if (mode == Mode::save && file.existsAsFile()
        && ! shellAlerts().askYesNo (TRANS ("Replace the file?"),
                                     TRANS ("A file of this name exists already. Do you want to replace it?") + "\n"
                                         + file.getFileName()))
        return;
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
    for (int i = 0; i < numberOfRows(); ++i)
        if (rows[(size_t) i].folder && rows[(size_t) i].name == cameFrom)
        {
            list.selectRow (i);
            break;
        }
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
    if (mode == Mode::open && list.getSelectedRow() < 0 && numberOfRows() > 0)
        list.selectRow (0);
    // Only once the window has the input focus does a component get it.
    focusStartReached = start.hasKeyboardFocus (true);
}

void SetupFileBrowser::globalFocusChanged (juce::Component* focused)
{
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
    if (folderNote.isEmpty() && ! folder.isDirectory())
    {
        const auto typed = name.getText();
        showFolder (folder);
        name.setText (typed, juce::dontSendNotification);
    }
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
    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastTypedMs > kTypeAheadMs)
        typedAhead.clear();
    lastTypedMs = now;
    typedAhead += juce::String::charToString (c);
    for (int i = 0; i < numberOfRows(); ++i)
        if (rows[(size_t) i].name.startsWithIgnoreCase (typedAhead))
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
        g.drawText (cutInMiddle (r.name, g.getCurrentFont(), (float) (width - textX - 6)), textX, 0, width - textX - 6,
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
    const auto& n = rows[(size_t) row].name;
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
}
