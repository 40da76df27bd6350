#pragma once

#include "AdapterInfoTexts.h"
#include "CaptionedRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class Adapter;

// The adapter's information panel: online state, potentiometer and its level,
// microphone with its serial and levels, the RF remote and its last key, the
// firmware version and its update. The main panel shows it in a call-out box,
// which owns it. Values are filled before the panel shows and every 500 ms
// from what the controller's adapter poll stored; only the microphone serial
// is read from the adapter, once.
class AdapterInfoComponent : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    AdapterInfoComponent (Adapter* adapter, juce::Component* parent);
    ~AdapterInfoComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    // The value label of a row by its caption's text (tests and screenshots).
    juce::Label* valueOf (const juce::String& caption) const { return rows.valueOf (caption); }
    juce::Label& titleLabel() { return *title; }
    juce::Label& firmwareLabel() { return *firmware; }
    juce::TextButton& updateButton() { return *update; }
    int updateState() const { return availability; }

private:
    juce::Label& addLabel (const juce::String& text, juce::Rectangle<int> bounds, juce::Justification j,
                           float fontHeight = 12.0f);
    juce::Label* addRow (const juce::String& caption, int y, const juce::String& initial, const juce::String& tooltip);
    void addDivider (int y);
    void refresh();

    Adapter* adapter;
    [[maybe_unused]] juce::Component* parent;   // the main panel that opened it
    int availability = -1;
    bool wasOnline = false;
    std::vector<std::unique_ptr<juce::Component>> owned;
    CaptionedRows rows;
    juce::Label *title = nullptr, *status = nullptr, *potentiometer = nullptr, *level = nullptr,
                *microphone = nullptr, *serial = nullptr, *peak = nullptr, *rms = nullptr, *remote = nullptr,
                *lastCommand = nullptr, *firmware = nullptr;
    juce::TextButton* update = nullptr;
};
