#include "SetupFileBrowser.h"

#include "outside/FolderListing.h"
#include "ui/AlertWindowAlerts.h"

SetupFileBrowser::SetupFileBrowser (const juce::File& startFolder, const juce::String& filePattern, Mode chooserMode)
    : pattern (filePattern), mode (chooserMode)
{
    addAndMakeVisible (path);
    path.setMinimumHorizontalScale (0.5f);
    addAndMakeVisible (upButton);
    upButton.setButtonText (TRANS ("Up"));
    upButton.onClick = [this] { showFolder (folder.getParentDirectory()); };

    addAndMakeVisible (list);
    list.setModel (this);
    list.setRowHeight (24);
    list.setOutlineThickness (1);

    addChildComponent (note);
    note.setText (TRANS ("Entries whose names cannot be shown are left out."), juce::dontSendNotification);

    addAndMakeVisible (nameCaption);
    nameCaption.setText (TRANS ("File name:"), juce::dontSendNotification);
    addAndMakeVisible (name);
    name.setReadOnly (mode == Mode::open);
    name.onReturnKey = [this] { confirm(); };

    addAndMakeVisible (okButton);
    okButton.setButtonText (mode == Mode::save ? TRANS ("Save") : TRANS ("Open"));
    okButton.onClick = [this] { confirm(); };
    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.onClick = [this] { finish ({}); };

    showFolder (startFolder.isDirectory() ? startFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    setSize (560, 420);
}

SetupFileBrowser::~SetupFileBrowser()
{
    list.setModel (nullptr);
}

void SetupFileBrowser::showFolder (const juce::File& newFolder)
{
    folder = newFolder;
    rows.clear();
    leftOut = 0;
    const auto listing = FolderListing::of (folder);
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
            rows.push_back ({ e.name, true });
    }
    for (const auto& e : listing.entries)
        if (e.named() && ! e.name.startsWithChar ('.') && e.kind == FolderListing::Kind::file
            && FolderListing::matches (e.raw, pattern, true))
            rows.push_back ({ e.name, false });

    path.setText (folder.getFullPathName(), juce::dontSendNotification);
    upButton.setEnabled (folder.getParentDirectory() != folder);
    note.setVisible (leftOut > 0);
    list.deselectAllRows();
    list.updateContent();
    list.repaint();
    resized();
}

juce::String SetupFileBrowser::rowText (int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return rows[(size_t) row].folder ? rows[(size_t) row].name + "/" : rows[(size_t) row].name;
}

void SetupFileBrowser::activate (int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const auto& r = rows[(size_t) row];
    if (r.folder)
        showFolder (folder.getChildFile (r.name));
    else
    {
        name.setText (r.name, juce::dontSendNotification);
        confirm();
    }
}

void SetupFileBrowser::selectedRowsChanged (int row)
{
    if (row >= 0 && row < numberOfRows() && ! rows[(size_t) row].folder)
        name.setText (rows[(size_t) row].name, juce::dontSendNotification);
}

juce::File SetupFileBrowser::withExtension (const juce::String& typed) const
{
    // One pattern of the form "*.ext": a name typed without it gets it.
    const bool oneExtension = pattern.startsWith ("*.") && ! pattern.substring (1).containsAnyOf (";*?");
    auto fileName = typed;
    if (mode == Mode::save && oneExtension && ! fileName.endsWithIgnoreCase (pattern.substring (1)))
        fileName << pattern.substring (1);
    return folder.getChildFile (fileName);
}

void SetupFileBrowser::confirm()
{
    const auto typed = name.getText().trim();
    // A name, not a path: the chooser shows one folder at a time.
    if (typed.isEmpty() || typed.containsChar ('/') || typed == "." || typed == "..")
        return;
    const auto file = withExtension (typed);
    if (file.isDirectory())
    {
        showFolder (file);
        return;
    }
    if (mode == Mode::open && ! file.existsAsFile())
        return;
    if (mode == Mode::save && file.exists()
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

void SetupFileBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= numberOfRows())
        return;
    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont ((float) height * 0.6f);
    g.drawText (rowText (row), 8, 0, width - 16, height, juce::Justification::centredLeft, true);
}

void SetupFileBrowser::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void SetupFileBrowser::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto top = area.removeFromTop (28);
    upButton.setBounds (top.removeFromRight (80));
    path.setBounds (top.withTrimmedRight (8));
    area.removeFromTop (6);

    auto buttons = area.removeFromBottom (30);
    cancelButton.setBounds (buttons.removeFromRight (100));
    buttons.removeFromRight (8);
    okButton.setBounds (buttons.removeFromRight (100));
    area.removeFromBottom (8);
    auto nameRow = area.removeFromBottom (28);
    nameCaption.setBounds (nameRow.removeFromLeft (110));
    name.setBounds (nameRow);
    area.removeFromBottom (6);
    if (leftOut > 0)
        note.setBounds (area.removeFromBottom (24));
    list.setBounds (area);
}
