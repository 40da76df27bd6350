#pragma once

#include "calibration/TuneFitChecks.h"
#include "controller/MainController.h"
#include "controller/SetupChange.h"
#include "jobs/ControllerTasks.h"
#include "jobs/LockedRead.h"
#include "ui/ComposedName.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/LineBreaks.h"
#include "ui/PageHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>

// What the calibration wizard's pages share in building their controls and
// reaching the active group.
namespace WizardControls
{
inline void label (juce::Component& owner, juce::Label& l, const juce::String& text, float size, bool bold,
                   juce::Justification just)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (size, bold ? juce::Font::bold : juce::Font::plain));
    l.setJustificationType (just);
    l.setEditable (false);
    owner.addAndMakeVisible (l);
}

// Ends a label's lines where its language allows at the label's present
// size (the framework breaks a label's lines only at spaces and cuts a
// Japanese hint with "..."), in a smaller letter where its lines would not
// fit its height; the text and letter it had first are kept to fit again.
inline void fitLines (juce::Label& l)
{
    auto& kept = l.getProperties();
    if (! kept.contains ("unfittedText"))
    {
        kept.set ("unfittedText", l.getText());
        kept.set ("unfittedHeight", l.getFont().getHeight());
    }
    const auto text = kept["unfittedText"].toString();
    const auto area = l.getBorderSize().subtractedFrom (l.getLocalBounds());
    auto font = l.getFont().withHeight ((float) kept["unfittedHeight"]);
    auto lines = LineBreaks::fitted (text, font, (float) area.getWidth());
    while (lines != text && font.getHeight() > 10.0f
           && (float) juce::StringArray::fromLines (lines).size() * font.getHeight() > (float) area.getHeight())
    {
        font = font.withHeight (font.getHeight() - 0.5f);
        lines = LineBreaks::fitted (text, font, (float) area.getWidth());
    }
    l.setFont (font);
    l.setText (lines, juce::dontSendNotification);
}

inline void combo (juce::Component& owner, juce::ComboBox& box, const juce::StringArray& items,
                   const juce::String& unselected, const juce::String& tip, juce::ComboBox::Listener* listener)
{
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.addItemList (items, 1);
    box.setTextWhenNothingSelected (unselected);
    box.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    box.setTooltip (tip);
    box.addListener (listener);
    owner.addAndMakeVisible (box);
}

// A change of the setup's fields made beside the message thread: the task
// thread runs it under the controller's lock, after what was posted before it,
// so a click never waits for a poll step. A change with a key takes the place
// of one of the same key still waiting (only the newest counts). The change
// belongs to the setup the page showed when it was asked for: once another
// setup came in (an open queued before it), it is dropped, with a log line.
template <typename Fn>
void changeSetupBeside (Fn fn, const juce::String& key = {})
{
    auto* c = myController;
    if (c == nullptr)
        return;
    ControllerTasks::Options options;
    options.key = key;
    ControllerTasks::shared().post (
        SetupChange::task (*c, c->setupGeneration.load(),
                           "A page's change was not applied: another setup was opened since it was made.", fn),
        {}, options);
}

// The same for the active group's fields.
template <typename Fn>
void changeGroupBeside (Fn fn, const juce::String& key = {})
{
    changeSetupBeside (
        [fn] (RNXSetup& s) {
            if (auto* group = s.activeGroup())
                fn (*group);
        },
        key);
}

// What a page shows, copied beside the message thread: `read` fills a T on the
// task thread under the controller's lock (only while there is a setup), and
// `then` gets the copy on the message thread. `then` guards itself against
// its page's deletion.
template <typename T, typename Read, typename Then>
void readBeside (Read read, Then then)
{
    auto* c = myController;
    if (c == nullptr)
        return;
    auto copy = std::make_shared<T>();
    ControllerTasks::Options options;
    options.lock = &c->controllerMutex;
    ControllerTasks::shared().post (
        [c, copy, read] {
            if (c->setup != nullptr)
                read (*c, *copy);
        },
        [copy, then] { then (*copy); }, options);
}

// A button that leads to a page chosen by the setup (Skip, Previous): what
// decides is read beside (`read`, as readBeside), the button disabled and
// `leaving` set meanwhile; then `go (page, host, copy)` on the message thread,
// while the page and a page host are there. The page tells isChecking().
template <typename T, typename Page, typename Read, typename Go>
void leaveBeside (Page& page, juce::Button& button, bool& leaving, Read read, Go go)
{
    if (leaving || myController == nullptr)
        return;
    leaving = true;
    button.setEnabled (false);
    juce::Component::SafePointer<Page> self (&page);
    auto* b = &button;
    auto* flag = &leaving;   // a member of the page: used only while it is there
    readBeside<T> (read, [self, b, flag, go] (const T& copy) {
        if (self == nullptr)
            return;
        *flag = false;
        b->setEnabled (! self->isChecking());
        if (auto* host = PageHost::current())
            go (*self, *host, copy);
    });
}

// The room a wizard page shows: the setup's units with the generation they
// belong to and the active group's name.
struct Room
{
    unsigned generation = 0;
    std::vector<Device*> devices;
    juce::String groupName;
    int gridSize = 7;   // the setup's rings, written by the layout page under the lock
};

// Reads the room under the controller's lock when it comes free within a
// frame, else beside the message thread (a measurement holds it for a whole
// capture); `then` gets the copy on the message thread and guards itself
// against its page's deletion.
template <typename Then>
void readRoom (Then then)
{
    auto* c = myController;
    if (c == nullptr)
        return;
    auto room = std::make_shared<Room>();
    readUnderLock (
        &c->controllerMutex,
        [c, room] {
            room->generation = c->setupGeneration.load();
            if (c->setup == nullptr)
                return;
            room->gridSize = c->setup->GridSize;
            for (auto& d : c->setup->devices)
                room->devices.push_back (d.get());
            if (auto* group = c->setup->activeGroup())
                room->groupName = group->Group_Name;
        },
        [room, then] { then (*room); });
}

// A wizard page's grid of the group's units follows the room at each group
// or status broadcast: a unit that joined or left the group (a push under
// way when the page was made) is shown as it is now, and once another setup
// came in the grid takes that setup's units. With a label, the group's name
// is read again too. `take`: the grid takes the units read (the page's
// making); the ask is kept with the grid until a read gives it the units, so
// a later read that overtakes the first one (a group broadcast while the lock
// was held) still fills it. A read overtaken by a later one is dropped; one
// that another setup overtook is made again, so the grid never keeps units of
// a setup that has gone. `sized`: the page's grid for the setup's rings, read
// with the units (the page makes a new one when they differ); the units go to
// the grid it gives.
using SizedGrid = std::function<CustomHexLayoutComponent& (int rings)>;

inline void followRoom (CustomHexLayoutComponent& grid, juce::Label* groupName = nullptr, bool take = false,
                        SizedGrid sized = {})
{
    auto* c = myController;
    if (c == nullptr)
        return;
    if (take)
        grid.getProperties().set ("roomTake", true);
    const bool otherSetup = c->setupGeneration.load() != grid.shownGeneration;
    if (! otherSetup && ! take)
        grid.refresh();
    if (! otherSetup && ! take && groupName == nullptr)
        return;
    const int asked = (int) grid.getProperties().getWithDefault ("roomReads", 0) + 1;
    grid.getProperties().set ("roomReads", asked);
    juce::Component::SafePointer<CustomHexLayoutComponent> shown (&grid);
    juce::Component::SafePointer<juce::Label> label (groupName);
    readRoom ([shown, label, asked, take, sized] (const Room& room) {
        auto* controller = myController;
        if (shown == nullptr || controller == nullptr || (int) shown->getProperties()["roomReads"] != asked)
            return;
        if (controller->setupGeneration.load() != room.generation)
            return followRoom (*shown, label.getComponent(), take, sized);
        if (take || (bool) shown->getProperties()["roomTake"] || room.generation != shown->shownGeneration)
        {
            auto* target = shown.getComponent();
            if (sized && juce::jlimit (RNXSetup::kMinGridSize, RNXSetup::kMaxGridSize, room.gridSize) != target->rings)
                target = &sized (room.gridSize);   // the grid shown until now is gone
            target->setLoudspeakers (room.devices, true, room.generation);
            target->getProperties().remove ("roomTake");
        }
        if (label != nullptr)
            label->setText (ComposedName::of (room.groupName), juce::dontSendNotification);
    });
}

// The room grid of a wizard page: the largest square left of a 150 px band on
// each side and a 40 px band at the top, centred in what is left.
inline void placeGrid (juce::Component* grid, int w, int h)
{
    const int a = juce::jmax (w - 300, 0), b = h - 40;
    const int side = juce::jmax (0, juce::jmin (a, b));
    if (grid != nullptr)
        grid->setBounds (150 + (a - side) / 2, 40 + (b - side) / 2, side, side);
}

// The background-noise question between a page's hardware checks and what
// follows: asked only when the room was found noisy; "No" stops the checks.
// The answer goes to `answered` (at once when nothing is asked).
inline void goOnDespiteNoise (bool noisy, std::function<void (bool)> answered)
{
    if (! noisy)
        return answered (true);
    const auto text = TuneFitChecks::textOf (TuneFitChecks::Hardware::noisy);
    shellAlerts().askYesNo (text.title, text.message, std::move (answered));
}

// A failed check's alert: a warning or a notice.
inline void show (const TuneFitChecks::Text& t)
{
    if (t.warning)
        shellAlerts().showWarning (t.title, t.message);
    else
        shellAlerts().showMessage (t.title, t.message);
}
} // namespace WizardControls
