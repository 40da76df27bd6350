/*
 * Builds one row for each unit in the host and, when Register is pressed, turns the rows still
 * ticked into a single web address. Row i stands for host.units[i] throughout: the constructor
 * makes the rows in that order and buttonClicked reads the switches back in it, so neither vector
 * may be reordered or shortened alone. The page acts on the outside only through the host's
 * callbacks and alerts, and either callback may be left unset.
 */
#include "ProductRegistration.h"

#include "cloud/CloudClient.h"
#include "controller/Alerts.h"
#include "network/Device.h"

namespace
{
constexpr int kRowHeight = 20;
constexpr int kSeparatorWidth = 383;

void setUpLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f));
    label.setJustificationType (justification);
}
} // namespace

// Null entries and devices with a negative XPos are skipped, while XPos 0 counts as placed. An
// index into the result is therefore not an index into devices.
std::vector<ProductRegistration::Unit> ProductRegistration::placedUnits (const std::vector<Device*>& devices)
{
    std::vector<Unit> units;
    for (const auto* d : devices)
        if (d != nullptr && d->XPos >= 0)
            units.push_back ({ d->modelString, d->barcode });
    return units;
}

// Serials A1, B2 and C3 with picked true, false, true end the address in
// "register-products/A1:C3". If the vectors differ in length, the surplus entries of the longer
// one are ignored.
juce::String ProductRegistration::registrationAddress (const std::vector<Unit>& units, const std::vector<bool>& picked)
{
    juce::StringArray serials;
    for (size_t i = 0; i < units.size() && i < picked.size(); ++i)
        if (picked[i])
            serials.add (HttpClient::percentEncode (units[i].serial));
    if (serials.isEmpty())
        return {};
    return juce::String (CloudClient::kCommunitySite) + "register-products/" + serials.joinIntoString (":");
}

ProductRegistration::ProductRegistration (Host h) : host (std::move (h))
{
    setName ("ProductRegistration");

    setUpLabel (introLabel, TRANS ("Please select the products you want to register:"), juce::Justification::centredLeft);
    setUpLabel (modelHeading, TRANS ("Model"), juce::Justification::centredLeft);
    setUpLabel (serialHeading, TRANS ("Serial Number"), juce::Justification::centredLeft);
    registerButton.setButtonText (TRANS ("Register"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    registerButton.addListener (this);
    cancelButton.addListener (this);

    // A row per listed unit: the list grows with the setup rather than stop at a fixed count.
    for (size_t i = 0; i < host.units.size(); ++i)
    {
        // list keeps plain pointers to these components, so each row lives on the heap and stays
        // put when rows grows.
        auto row = std::make_unique<Row>();
        setUpLabel (row->model, host.units[i].model, juce::Justification::centredLeft);
        setUpLabel (row->serial, host.units[i].serial, juce::Justification::centredLeft);
        row->picked.setToggleState (true, juce::dontSendNotification);
        const int y = 10 + kRowHeight * (int) i;
        row->model.setBounds (0, y, 120, kRowHeight);
        // 383 / 2 - 45 is 146 in whole numbers; with the view at w / 2 - 207 the column starts at
        // w / 2 - 61, exactly below serialHeading.
        row->serial.setBounds (kSeparatorWidth / 2 - 45, y, 120, kRowHeight);
        row->picked.setBounds (kSeparatorWidth - 30, y, 40, kRowHeight);
        list.addAndMakeVisible (row->model);
        list.addAndMakeVisible (row->serial);
        list.addAndMakeVisible (row->picked);
        rows.push_back (std::move (row));
    }
    // The height follows the larger count, so no row is cut off: 3 units among 5 devices give 20 *
    // 5 + 10 = 110 pixels.
    const int listed = juce::jmax (host.deviceCount, (int) host.units.size());
    list.setSize (400, kRowHeight * listed + 10);
    // The false keeps ownership here: list is a member, and the viewport must not delete it.
    view.setViewedComponent (&list, false);
    view.setScrollBarsShown (true, false);
    view.setScrollBarThickness (10);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &introLabel, &modelHeading, &serialHeading, &view, &separator, &cancelButton, &registerButton })
        addAndMakeVisible (c);

    setSize (600, 400);
}

ProductRegistration::~ProductRegistration()
{
    // list is declared after view and so is destroyed before it; it is detached while both still
    // exist.
    view.setViewedComponent (nullptr, false);
}

void ProductRegistration::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffd1d6d8));
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void ProductRegistration::resized()
{
    const int w = getWidth(), h = getHeight();
    introLabel.setBounds (w / 2 - 165, 41, 312, 24);
    modelHeading.setBounds (w / 2 - 205, 81, 48, 20);
    serialHeading.setBounds (w / 2 - 61, 81, 96, 20);
    // At a height of 400 the view gets 216 pixels and ends at 323, above the buttons at 356. Below
    // 184 it shrinks to nothing instead of going negative.
    view.setBounds (w / 2 - 207, 107, 400, juce::jmax (0, h - 184));
    separator.setBounds (w / 2 - 207, 107, kSeparatorWidth, 2);
    cancelButton.setBounds (4, h - 44, 150, 32);
    registerButton.setBounds (w - 154, h - 44, 150, 32);
}

void ProductRegistration::buttonClicked (juce::Button* b)
{
    if (b == &cancelButton)
    {
        if (host.showMainPanel != nullptr)
            host.showMainPanel();   // this page is gone afterwards
        return;
    }
    if (b != &registerButton)
        return;

    std::vector<bool> picked;
    for (const auto& row : rows)
        picked.push_back (row->picked.getToggleState());
    const auto address = registrationAddress (host.units, picked);
    // Empty only when no row is ticked, which includes a page without units. A ticked unit with an
    // empty serial still gives an address.
    if (address.isEmpty())
    {
        host.alerts.showWarning (TRANS ("Attention"), TRANS ("Please select at least one product and then press Register!"));
        return;
    }
    if (host.openWebPage != nullptr)
        host.openWebPage (address);
}
