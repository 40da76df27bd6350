#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CloudClient;

// The three slots of the cloud setup pages: a name label, a toggle (radio
// group 1) and a separator line each, over the whole page. The slots fill
// from a list request made beside the message thread; only the kept entries'
// slots show (separator 1 always does). A click on a shown name picks its slot.
class CloudSetupSlots : public juce::Component
{
public:
    static constexpr int count = 3;

    // Where the slots lie, x measured from the page's centre.
    struct Geometry
    {
        int nameX, nameWidth, toggleX, separatorWidth;
        int nameY[count], separatorX[count], separatorY[count];
    };

    explicit CloudSetupSlots (Geometry geometry);
    ~CloudSetupSlots() override;

    // Asks the backup service for the list (on the client's worker) and shows
    // the kept entries when the answer comes.
    void load (CloudClient& cloud);
    // Shows up to three entries, in order.
    void show (const juce::StringArray& entries);
    bool isLoading() const { return loading; }

    // The entry of the first picked slot, in slot order; empty when none is.
    juce::String chosen() const;

    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    // A separator: the first one azure, the others black, each turned
    // towards the text colour where the theme's background would hide it.
    class Line : public juce::Component
    {
    public:
        bool first = false;
        void paint (juce::Graphics& g) override;
    };

    juce::Label names[count];
    juce::ToggleButton toggles[count];
    Line separators[count];
    juce::Label loadingLabel;

private:
    Geometry geometry;
    bool loading = false;
    juce::StringArray shownEntries;   // as the cloud named them (the labels show them composed)
};
