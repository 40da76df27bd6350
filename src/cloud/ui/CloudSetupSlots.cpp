/*
 * Shows the setups kept in the cloud as up to three rows to pick from. load() fetches the list on
 * the client's worker and then hops back to the message thread, where show() fills and reveals the
 * rows; chosen() maps the picked toggle back to its entry. The widgets are touched on the message
 * thread alone, so the worker merely carries the guarded pointer, which is tested after the hop.
 */
#include "CloudSetupSlots.h"

#include "cloud/CloudBackup.h"
#include "cloud/CloudClient.h"
#include "ui/ComposedName.h"

CloudSetupSlots::CloudSetupSlots (Geometry g) : geometry (g)
{
    // This component covers the whole page, so clicks on its empty parts pass through to what lies
    // beneath, while its children still take theirs.
    setInterceptsMouseClicks (false, true);
    for (int i = 0; i < count; ++i)
    {
        names[i].setFont (juce::Font (15.0f));
        names[i].setJustificationType (juce::Justification::centredLeft);
        names[i].addMouseListener (this, false);
        toggles[i].setRadioGroupId (1);
        separators[i].first = i == 0;
        // Added without being made visible; show() reveals the rows that have an entry.
        addChildComponent (names[i]);
        addChildComponent (toggles[i]);
        addChildComponent (separators[i]);
    }
    separators[0].setVisible (true);
    loadingLabel.setFont (juce::Font (15.0f));
    loadingLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (loadingLabel);
}

CloudSetupSlots::~CloudSetupSlots()
{
    for (auto& name : names)
        name.removeMouseListener (this);
}

void CloudSetupSlots::Line::paint (juce::Graphics& g)
{
    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto text = getLookAndFeel().findColour (juce::Label::textColourId);
    auto colour = first ? juce::Colours::azure : juce::Colours::black;
    // Brightness values closer than 0.3 count as too alike: black (0) on a background of 0.2 gives
    // way to the text colour at 0.4 alpha.
    if (std::abs (colour.getPerceivedBrightness() - background.getPerceivedBrightness()) < 0.3f)
        colour = text.withAlpha (first ? 0.9f : 0.4f);
    g.fillAll (colour);
}

void CloudSetupSlots::load (CloudClient& cloud)
{
    loading = true;
    loadingLabel.setText (TRANS ("Reading the setups in your Varkelo Cloud..."), juce::dontSendNotification);
    juce::Component::SafePointer<CloudSetupSlots> self (this);
    // The client is captured by reference and must outlive the request; the component may go
    // sooner, which self covers.
    cloud.runBeside ([self, &cloud] {
        const auto reply = CloudBackup (cloud).getSetupsInCloud();
        juce::MessageManager::callAsync ([self, reply] {
            if (self == nullptr)
                return;
            self->loading = false;
            self->loadingLabel.setText ({}, juce::dontSendNotification);
            self->show (CloudBackup::listFilter (reply));
        });
    });
}

void CloudSetupSlots::show (const juce::StringArray& entries)
{
    shownEntries = entries;
    for (int i = 0; i < count; ++i)
    {
        const bool shown = i < entries.size();
        // Shown composed; picked and asked for by the entry as the cloud has it.
        names[i].setText (shown ? ComposedName::of (entries[i]) : juce::String(), juce::dontSendNotification);
        names[i].setVisible (shown);
        toggles[i].setVisible (shown);
        // Cleared on each fill, so a pick never carries over to another entry in the same slot.
        toggles[i].setToggleState (false, juce::dontSendNotification);
        if (i > 0)
            separators[i].setVisible (shown);
    }
}

juce::String CloudSetupSlots::chosen() const
{
    for (int i = 0; i < count; ++i)
        if (toggles[i].isVisible() && toggles[i].getToggleState() && i < shownEntries.size())
            return shownEntries[i];
    return {};
}

void CloudSetupSlots::resized()
{
    const int cx = getWidth() / 2;
    for (int i = 0; i < count; ++i)
    {
        names[i].setBounds (cx + geometry.nameX, geometry.nameY[i], geometry.nameWidth, 24);
        toggles[i].setBounds (cx + geometry.toggleX, geometry.nameY[i], 22, 24);
        separators[i].setBounds (cx + geometry.separatorX[i], geometry.separatorY[i], geometry.separatorWidth, 2);
    }
    loadingLabel.setBounds (cx - 200, geometry.nameY[1], 400, 24);
}

void CloudSetupSlots::mouseUp (const juce::MouseEvent& e)
{
    // Switching one toggle on switches the others of its radio group off.
    for (int i = 0; i < count; ++i)
        if (e.eventComponent == &names[i])
            toggles[i].setToggleState (true, juce::dontSendNotification);
}
