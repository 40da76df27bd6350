#pragma once

#include "ui/FileDialogPlaces.h"
#include "ui/RNXTooltip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The content of the file choosers, as able as a desktop's file dialog: its
// title, an editable location box, the places beside the list, the list with
// its columns (name, size, modified; folders first, then a case-insensitive
// natural order, re-sorted by a click on a header), a name box and the
// buttons. The folder is listed through FolderListing (the framework's
// browser lists with DirectoryIterator, which writes past its buffer on a
// name that is not UTF-8; other programs and archives write into these
// folders). An entry whose name is not UTF-8 cannot be named here, so it is
// left out and a note says so; so are hidden entries (names beginning with ".").
//
// A path typed into the location box or the name box is followed (see
// TypedLocation): a folder is entered, a file chosen; in save mode the
// pattern's extension is added to a name that lacks it and an existing file
// is replaced only after the user agreed. What cannot be followed, a folder
// that cannot be read or is gone, a file that went while it was shown: a note
// in the dialog says so; Up and the places still work. The folder shown is
// looked at once a second: when it has gone, its rows go and the note says so.
//
// The keyboard alone does everything: the focus starts in the name box
// (save) or the list (open), Tab goes round, the list's arrows, Home, End
// and Page keys move, letters typed in the list jump to the first name
// starting with them, "/" or "~" typed outside the text boxes starts a path
// in the location box, Return opens or chooses, Backspace (in the lists) or
// Alt+Up goes up, Escape cancels.
class SetupFileBrowser : public juce::Component,
                         private juce::TableListBoxModel,
                         private juce::FocusChangeListener,
                         private juce::Timer
{
public:
    enum class Mode { open, save };
    enum Column { nameColumn = 1, sizeColumn, modifiedColumn };

    SetupFileBrowser (const juce::String& title, const juce::File& folder, const juce::String& pattern, Mode mode,
                      std::vector<FileDialogPlaces::Place> places = {});
    ~SetupFileBrowser() override;

    // The file chosen; an empty File while none was (or after Cancel).
    juce::File chosen() const { return result; }
    // Called when the user chose a file or cancelled (the dialog closes then).
    std::function<void()> onDone;

    juce::File currentFolder() const { return folder; }
    void showFolder (const juce::File& newFolder);
    int numberOfRows() const { return (int) rows.size(); }
    // A row as listed: its name, "/" after a folder's.
    juce::String rowText (int row) const;
    // Names left out because they are not UTF-8.
    int unnamedLeftOut() const { return leftOut; }
    // What the note under the list says (empty when it is hidden).
    juce::String noteText() const;
    juce::String titleText() const { return titleLabel.getText(); }
    juce::TextEditor& nameBox() { return name; }
    juce::TextEditor& locationBox() { return location; }
    juce::ListBox& fileList() { return list; }
    juce::ListBox& placeList() { return placesList; }
    juce::TextButton& confirmButton() { return okButton; }
    const std::vector<FileDialogPlaces::Place>& places() const { return placeRows; }
    // What a double-click (or Return on a row) does: enter a folder or choose a file.
    void activate (int row);
    // What the button (or Return in the name box) does with the name box's text.
    void confirm();
    // Follows a typed path (the location box's Return).
    void followLocation();
    void cancel() { finish ({}); }
    // Puts the focus where a user types first: the name box to save, the list to open.
    void focusStart();
    // The tooltip of a row's name: the whole name where the row shows it cut.
    juce::String nameTooltip (int row) const;
    // The middle of a text cut (an ellipsis in its place) so that it fits the width.
    static juce::String cutInMiddle (const juce::String& text, const juce::Font& font, float width);

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    struct Row
    {
        juce::String name;
        bool folder = false;
        juce::int64 size = 0;
        juce::int64 modifiedMs = 0;
    };

    // A component that offers each key to the dialog before its own handling
    // (the list's Backspace and Alt+Up, a text box's Escape).
    template <class Base>
    struct KeysFirst : Base
    {
        using Base::Base;
        std::function<bool (const juce::KeyPress&)> first;
        bool keyPressed (const juce::KeyPress& key) override { return (first && first (key)) || Base::keyPressed (key); }
    };

    struct PlacesModel : juce::ListBoxModel
    {
        explicit PlacesModel (SetupFileBrowser& b) : browser (b) {}
        int getNumRows() override { return (int) browser.placeRows.size(); }
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override { browser.goToPlace (row); }
        void returnKeyPressed (int row) override { browser.goToPlace (row); }
        juce::String getTooltipForRow (int row) override;
        SetupFileBrowser& browser;
    };

    // TableListBoxModel
    int getNumRows() override { return numberOfRows(); }
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void cellDoubleClicked (int row, int, const juce::MouseEvent&) override { activate (row); }
    void returnKeyPressed (int row) override { activate (row); }
    void selectedRowsChanged (int row) override;
    void sortOrderChanged (int column, bool forwards) override;
    juce::String getCellTooltip (int row, int column) override;

    void globalFocusChanged (juce::Component* focused) override;
    // Notices a folder deleted while it is shown.
    void timerCallback() override;

    bool dialogKey (const juce::KeyPress& key, juce::Component* from);
    bool typeAhead (juce::juce_wchar c);
    void startPath (juce::juce_wchar c);
    void goUp();
    void goToPlace (int index);
    void follow (const juce::String& typed, bool fromNameBox);
    void chooseFile (const juce::File& file);
    void sortRows();
    void say (const juce::String& message);
    void updateNote();
    juce::File withExtension (const juce::File& inFolder, const juce::String& typed) const;
    void finish (const juce::File& file);
    int nameTextWidth() const;

    juce::File folder;
    const juce::String pattern;
    const Mode mode;
    std::vector<Row> rows;
    std::vector<FileDialogPlaces::Place> placeRows;
    int leftOut = 0;
    juce::String folderNote, message;
    juce::File result;
    int sortColumn = nameColumn;
    bool sortForwards = true;
    juce::String typedAhead;
    juce::uint32 lastTypedMs = 0;
    bool focusStartReached = false;
    juce::Component::SafePointer<juce::Component> lastFocused;

    juce::Label titleLabel, locationCaption, note, nameCaption;
    KeysFirst<juce::TextEditor> location, name;
    PlacesModel placesModel { *this };
    KeysFirst<juce::ListBox> placesList;
    KeysFirst<juce::TableListBox> list;
    juce::TextButton upButton, okButton, cancelButton;
    juce::SharedResourcePointer<RNXTooltip> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupFileBrowser)
};
