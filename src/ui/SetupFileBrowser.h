#pragma once

#include "outside/DialogDisk.h"
#include "ui/FileDialogPlaces.h"
#include "ui/NameOrder.h"
#include "ui/RNXTooltip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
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
// is replaced only after the user agreed. A listed name, and a name typed
// into the name box that holds no "/" and is not "~", ".." or ".", is a
// name: joined to the folder shown by its bytes ("~a.kvo" is no home
// folder). What cannot be followed, a folder that cannot be read or is gone,
// a file that went while it was shown, what is no regular file, a folder
// that cannot be written, a name refused: a note in the dialog says so and
// the dialog stays; Up and the places still work. The folder shown is
// looked at once a second: when it has gone, its rows go and the note says so.
//
// Every file-system call (DialogDisk) runs beside the message thread
// (DialogWork) and posts its answer back to the dialog, which drops it when
// the dialog went or asked again since (its generations): a stalled disk
// never holds the window. While a folder is read the note says so, and when
// it has not answered within a few seconds that it does not answer.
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

    // Starts in `folder`, else (when it is no folder) in `otherStart`, else in
    // the home folder.
    SetupFileBrowser (const juce::String& title, const juce::File& folder, const juce::String& pattern, Mode mode,
                      std::vector<FileDialogPlaces::Place> places = {}, const juce::File& otherStart = {});
    ~SetupFileBrowser() override;

    // The file chosen; an empty File while none was (or after Cancel).
    juce::File chosen() const { return result; }
    // Called when the user chose a file or cancelled (the dialog closes then).
    std::function<void()> onDone;
    // To save: true from the press of Save (or Return) while the name is
    // checked on the disk and "Replace the file?" is asked; false when the
    // dialog stays open unanswered again (a note says why, a folder was
    // entered, No to the question). A choice ends it without a call: the
    // dialog is done then (onDone).
    bool answering() const { return pressCheck != 0 || replaceAsked; }
    // The file the press that is being answered names (its check, its
    // question); an empty File before the first press.
    juce::File answeringAbout() const { return pressedFor; }
    std::function<void (bool answering)> onAnswering;

    juce::File currentFolder() const { return folder; }
    // Lists the folder beside the message thread; its rows come when read.
    void showFolder (const juce::File& newFolder);
    // True while the folder shown is being read.
    bool reading() const { return readingNow; }
    // Lets the messages through until the folder shown has been read and
    // every check asked has answered (or the time ran out): for pictures and
    // measurements, never the program.
    bool waitUntilAnswered (int timeoutMs);
    // The places: each source made beside the message thread, each place it
    // gives looked at on its own there, and shown as soon as it answers as a
    // folder (in the sources' order): one that never answers holds no other.
    void offerPlaces (std::vector<FileDialogPlaces::Source> sources);
    // The reason a name typed to save under (without the pattern's
    // extension) is refused, empty when it is taken.
    std::function<juce::String (const juce::String& name)> refusal;
    // The time in milliseconds, for the type-ahead's pause.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };
    // How long a folder may take to answer before it is said not to.
    static constexpr int notAnsweringMs = 3000;
    int numberOfRows() const { return (int) rows.size(); }
    // A row as listed: its name as shown (composed), "/" after a folder's.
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
    // The kept size of the dialog fitted into the display's user area
    // (less the window's frame); a size smaller than `minimum` is no size.
    static juce::Point<int> fittedSize (juce::Point<int> kept, juce::Rectangle<int> userArea, juce::Point<int> minimum,
                                        juce::BorderSize<int> frame = {});
    // The tooltip of a row's name: the whole name where the row shows it cut.
    juce::String nameTooltip (int row) const;
    // The middle of a text cut (an ellipsis in its place) so that it fits the width.
    static juce::String cutInMiddle (const juce::String& text, const juce::Font& font, float width);

    void resized() override;
    void paint (juce::Graphics& g) override;
    // The focus ring around the control that has the keyboard's focus.
    void paintOverChildren (juce::Graphics& g) override;
    // The control the focus ring is drawn around; nullptr when none.
    juce::Component* focusRingAround() const;
    // Draws the ring around a control while none has the keyboard's focus:
    // for pictures of the dialog, which is not on the screen then.
    void showFocusFor (juce::Component& control) { pictureFocus = &control; }
    bool keyPressed (const juce::KeyPress& key) override;

private:
    struct Row
    {
        juce::String name;    // as its bytes are
        juce::String shown;   // composed (ComposedName): sorted and drawn so
        NameOrder::Key order; // of `shown`, made once beside for the sorts
        bool folder = false;
        juce::int64 size = 0;
        juce::int64 modifiedMs = 0;
    };

    // What a worker read of a folder.
    struct Read
    {
        juce::File folder;
        bool opened = false;
        DialogDisk::Kind kind = DialogDisk::Kind::missing;
        std::vector<Row> rows;
        int leftOut = 0;
        int sortColumn = 0;
        bool sortForwards = true;
        // The folder's stamp taken before it was listed, and when.
        DialogDisk::Stamp stamp;
        juce::int64 listedAtMs = 0;
    };
    using Kinds = std::vector<DialogDisk::Kind>;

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
    // Says that a folder is being read or does not answer; once a second
    // looks at the folder shown beside: gone, it is said; its entries
    // changed (a file written or removed by another program), it is listed
    // again beside, the selection and the name typed kept.
    void timerCallback() override;

    bool dialogKey (const juce::KeyPress& key, juce::Component* from);
    bool typeAhead (juce::juce_wchar c);
    void startPath (juce::juce_wchar c);
    static Read readBeside (std::vector<juce::File> candidates, const juce::String& pattern, int column, bool forwards);
    void listStarting (std::vector<juce::File> candidates);
    void read (Read r);
    // The rows, notes' counts and stamp of a folder read.
    void takeRows (Read& r);
    // The folder shown listed again beside, its rows replaced in place.
    void refresh();
    void refreshed (Read r);
    // The folder shown listed anew (its notes cleared), the name box as typed.
    void showAgain();
    // The check's generation.
    juce::uint64 check (std::vector<juce::File> paths, const juce::File& writable,
                        std::function<void (const Kinds&, bool)> then);
    // Save pressed: the check of `generation` decides the answer.
    void pressed (juce::uint64 generation, const juce::File& file);
    // The press's check (or question) ended, the dialog still unanswered.
    void pressSettled();
    void afterCheck (const juce::File& file, bool listedHere, const Kinds& kinds, bool writable);
    void updateReadingNote();
    void placesMade (size_t source, std::vector<FileDialogPlaces::Place> made, juce::uint64 generation);
    void showPlaces();
    void setNameFromRow (const Row& row);
    static juce::File joined (const juce::File& folder, const juce::String& name);
    static bool isPlainName (const juce::String& typed);
    void goUp();
    void goToPlace (int index);
    void follow (const juce::String& typed, bool fromNameBox);
    void chooseFile (const juce::File& file, bool listedHere);
    void enterChecked (const juce::File& target);
    static void sortRows (std::vector<Row>& rows, int column, bool forwards);
    void say (const juce::String& message);
    void updateNote();
    juce::File withExtension (const juce::File& inFolder, const juce::String& typed) const;
    // The listed names a name typed in the name box stands for: itself where
    // a row has its very bytes or none is shown as it; else every row shown
    // as it (a name on the disk decomposed, typed composed), in list order.
    std::vector<juce::String> listedAs (const juce::String& typed) const;
    void finish (const juce::File& file);
    int nameTextWidth() const;

    juce::File folder;
    const juce::String pattern;
    const Mode mode;
    std::vector<Row> rows;
    std::vector<FileDialogPlaces::Place> placeRows;
    // Per source, the places it gave and what each answered (none yet: empty).
    struct PlaceLook
    {
        FileDialogPlaces::Place place;
        std::optional<bool> isFolder;
    };
    std::vector<std::vector<PlaceLook>> placeLooks;
    int leftOut = 0;
    juce::String folderNote, message, readingNote;
    bool readingNow = false, watchPending = false, nameFromRow = false;
    juce::uint32 readingSince = 0;
    DialogDisk::Stamp shownStamp;
    juce::int64 shownListedAtMs = 0;
    int ticks = 0, checksOut = 0;
    // The check a press of Save waits for (0: none), and its question.
    juce::uint64 pressCheck = 0;
    bool replaceAsked = false;
    juce::File pressedFor;
    juce::uint64 listGeneration = 0, checkGeneration = 0, placesGeneration = 0;
    juce::String selectAfterRead;
    // The name of the row last put into the name box, and as it shows there.
    juce::String rowName, rowNameShown;
    juce::File result;
    int sortColumn = nameColumn;
    bool sortForwards = true;
    juce::String typedAhead;
    juce::uint32 lastTypedMs = 0;
    bool focusStartReached = false;
    juce::Component::SafePointer<juce::Component> lastFocused, pictureFocus;

    juce::Label titleLabel, locationCaption, note, nameCaption;
    KeysFirst<juce::TextEditor> location, name;
    PlacesModel placesModel { *this };
    KeysFirst<juce::ListBox> placesList;
    KeysFirst<juce::TableListBox> list;
    KeysFirst<juce::TextButton> upButton, okButton, cancelButton;
    juce::SharedResourcePointer<RNXTooltip> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupFileBrowser)
};
