/*
 * Builds and lays out the rows of a filter list. The constructors only store the filters and set
 * up the captions; createFilterControls must follow to make the rows, and it takes editor rows
 * with a device and tone rows without one. A row's edit passes through onRowEdit to the owner, and
 * resized fits the height to the number of rows.
 */
#include "FilterContainerComponent.h"

#include "network/Device.h"

namespace
{
void setUpCaption (juce::Label& l, const juce::String& text)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (15.0f, juce::Font::plain));
    l.setJustificationType (juce::Justification::centredLeft);
    l.setEditable (false, false, false);
    l.setSize (150, 40);
}
} // namespace

FilterContainerComponent::FilterContainerComponent (Device* d, Device* p, std::vector<Filter> f)
    : device (d), partner (p), filters (std::move (f))
{
    setUpCaption (frequencyCaption, TRANS ("Frequency (Hz)"));
    setUpCaption (gainColumnCaption, TRANS ("Gain (dB)"));
    setUpCaption (qCaption, TRANS ("Q"));
    for (auto* l : { &frequencyCaption, &gainColumnCaption, &qCaption })
        addAndMakeVisible (*l);
}

FilterContainerComponent::FilterContainerComponent (GroupModel* g, std::vector<Filter> shelves)
    : FilterContainerComponent (nullptr, nullptr, std::move (shelves))
{
    group = g;
}

FilterContainerComponent::~FilterContainerComponent()
{
    // The rows go while the container's other members still exist.
    rows.clear();
}

void FilterContainerComponent::addRow (std::unique_ptr<FilterControlComponent> row)
{
    // onRowEdit is looked up at the time of the edit, so the owner may set it after the rows are
    // built.
    row->onEdit = [this] (FilterControlComponent& r) {
        if (onRowEdit)
            onRowEdit (r);
    };
    addAndMakeVisible (*row);
    rows.push_back (std::move (row));
}

void FilterContainerComponent::createFilterControls()
{
    if (! rows.empty())
        return;

    if (device == nullptr)
    {
        for (const auto& f : filters)
            addRow (std::make_unique<FilterControlComponent> (f));
        resized();
        return;
    }

    // The first generation's two high-frequency notches (ids 4 and 6) end the
    // list, after the low-frequency ones.
    const bool hfLast = FilterRowRules::isFirstGenerationMonitor (device->modelClass());
    // Goes by position, so each filter must stand at the index equal to its id. Ten filters come
    // out as 0, 1, 2, 3, 5, 7, 8, 9, 4, 6.
    for (size_t i = 0; i < filters.size(); ++i)
        if (! hfLast || (i != 4 && i != 6))
            addRow (std::make_unique<FilterControlComponent> (device, partner, filters[i]));
    if (hfLast)
        for (size_t i : { (size_t) 4, (size_t) 6 })
            if (i < filters.size())
                addRow (std::make_unique<FilterControlComponent> (device, partner, filters[i]));
    resized();
}

FilterControlComponent* FilterContainerComponent::rowFor (int id) const
{
    for (auto& r : rows)
        if (r->filter.id == id)
            return r.get();
    return nullptr;
}

void FilterContainerComponent::resized()
{
    const int w = getWidth();
    // Captions at 100, 240 and 380, each 120 wide; a narrower list squeezes
    // them from the right, never to a negative width.
    int x = 100;
    for (auto* l : { &frequencyCaption, &gainColumnCaption, &qCaption })
    {
        // At width 450 the third caption starts at 380 and gets 70; at width 300 it starts at 300
        // with width 0.
        const int left = juce::jmin (x, w);
        l->setBounds (left, 0, juce::jmax (0, juce::jmin (120, w - left)), 24);
        x += 140;
    }

    // Ten rows need 24 + 350 = 374. At height 199 the squeeze is 175 / 350 = 0.5, which puts the
    // row of k = 2 at 59 with height 12.
    const int needed = 24 + 35 * (int) rows.size();
    const int h = getHeight();
    const double squeeze = (h >= needed || rows.empty()) ? 1.0 : juce::jmax (0.0, (h - 24) / (35.0 * (double) rows.size()));
    for (size_t k = 0; k < rows.size(); ++k)
        rows[k]->setBounds (0, 24 + (int) (35.0 * squeeze * (double) k), w, (int) (25.0 * squeeze));

    if (h != needed)
        setSize (w, needed);   // calls resized again with the full height
}
