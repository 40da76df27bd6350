#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The content of the file choosers: a folder's subfolders and the files that
// match a pattern, listed through FolderListing (the framework's browser
// lists with DirectoryIterator, which writes past its buffer on a name that
// is not UTF-8; other programs and archives write into these folders). An
// entry whose name is not UTF-8 cannot be named here, so it is left out and a
// note says so; so are hidden entries (names beginning with ".").
//
// Double-click (or Return on) a folder enters it, ".." goes up; a file is
// chosen by double-click or the button. In save mode a name is typed (the
// pattern's extension is added when it has one and the name lacks it) and an
// existing file is replaced only after the user agreed.
class SetupFileBrowser : public juce::Component, private juce::ListBoxModel
{
public:
    enum class Mode { open, save };

    SetupFileBrowser (const juce::File& folder, const juce::String& pattern, Mode mode);
    ~SetupFileBrowser() override;

    // The file chosen; an empty File while none was (or after Cancel).
    juce::File chosen() const { return result; }
    // Called when the user chose a file or cancelled (the dialog closes then).
    std::function<void()> onDone;

    juce::File currentFolder() const { return folder; }
    void showFolder (const juce::File& newFolder);
    int numberOfRows() const { return (int) rows.size(); }
    juce::String rowText (int row) const;
    // Names left out because they are not UTF-8.
    int unnamedLeftOut() const { return leftOut; }
    juce::TextEditor& nameBox() { return name; }
    // What the button or a double-click does: enter a folder or choose a file.
    void activate (int row);
    void confirm();

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    struct Row
    {
        juce::String name;
        bool folder = false;
    };

    int getNumRows() override { return numberOfRows(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { activate (row); }
    void returnKeyPressed (int row) override { activate (row); }
    void selectedRowsChanged (int row) override;

    juce::File withExtension (const juce::String& typed) const;
    void finish (const juce::File& file);

    juce::File folder;
    const juce::String pattern;
    const Mode mode;
    std::vector<Row> rows;
    int leftOut = 0;
    juce::File result;

    juce::Label path, note, nameCaption;
    juce::TextEditor name;
    juce::ListBox list;
    juce::TextButton upButton, okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupFileBrowser)
};
