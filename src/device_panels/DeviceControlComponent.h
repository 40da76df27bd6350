#pragma once

#include "CaptionedRows.h"
#include "DeviceInfoTexts.h"
#include "PanelWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class Device;

// The information and level pop-up of one loudspeaker or digital interface:
// identity, live state (status, stored-settings switch, levels, temperature),
// the settings as they stand when it opens, solo and mute, and the firmware
// update of the unit. The tile shows it in a call-out box, which owns it.
//
// The live rows are filled before the pop-up shows (when the controller's lock
// comes free within a frame, else at the first tick that finds it free) and
// then every 500 ms from what the controller's poll stored; the DIP switches
// (the first read too), the one crossover
// resend and the solo and mute changes run on the pop-up's worker, beside the
// message thread; the jobs use only what they captured, so the worker is let
// go beside when the pop-up closes and no close waits for the controller's
// lock. The pop-up is closed with the shell's secondary windows before its
// unit can go (group change, setup replacement).
class DeviceControlComponent : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    DeviceControlComponent (Device* device, juce::Component* parent);
    ~DeviceControlComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    // The value label of a row by its caption's text (tests and screenshots).
    juce::Label* valueOf (const juce::String& caption) const { return rows.valueOf (caption); }
    juce::Label& titleLabel() { return *title; }
    juce::TextButton& soloButton() { return *solo; }
    juce::TextButton& muteButton() { return *mute; }
    juce::TextButton& updateButton() { return *update; }
    juce::Label& firmwareLabel() { return *firmware; }
    juce::Label& bassManagementCaption() { return *bassCaption; }
    PanelWorker& worker() { return *background; }
    // True once the rows were read (tests).
    bool hasRead() const { return filled; }

private:
    juce::Label& addCaption (const juce::String& text, int y, int height = 24,
                             juce::Justification j = juce::Justification::centredLeft);
    juce::Label& addValue (int y, const juce::String& initial, int height = 24,
                           juce::Justification j = juce::Justification::centredRight);
    void addDivider (int y, bool first);

    // Every row, once the controller's lock comes free within a frame; sets
    // `filled`. Nothing while another setup came in.
    void fill();
    bool stillShown() const;
    // These read the unit, its model or the setup: the controller's lock held.
    void fillOnce();
    void fillWooferExtensionRows();
    void refresh();
    DeviceInfoTexts::Reading read() const;
    void resendCrossover();
    void showCrossover (bool acknowledged, int code);
    void soloOrMuteClicked (bool soloClicked);
    void startUpdate();

    Device* device;
    [[maybe_unused]] juce::Component* tile;   // the tile that opened the pop-up
    std::vector<std::unique_ptr<juce::Component>> owned;
    CaptionedRows rows;

    juce::Label* title = nullptr;
    juce::Label *modelRow = nullptr, *serialRow = nullptr, *idRow = nullptr;
    juce::Label *status = nullptr, *stored = nullptr, *inputLevel = nullptr, *outputPeak = nullptr,
                *slash = nullptr, *temperature = nullptr, *bassCaption = nullptr, *bass = nullptr, *mode = nullptr,
                *flatness = nullptr, *correlation = nullptr, *inputs = nullptr, *firmware = nullptr;
    juce::TextButton *solo = nullptr, *mute = nullptr, *update = nullptr;

    bool wooferRowsFilled = false;
    bool filled = false;
    unsigned generation = 0;
    // -2 until the first read: the row stays empty rather than "N/A". Shared
    // with the worker's reads, which may end after the pop-up has gone.
    std::shared_ptr<std::atomic<int>> storedDip = std::make_shared<std::atomic<int>> (-2);
    std::unique_ptr<PanelWorker> background;
};
