/*
 * Drives the MIDI settings dialog through its widgets and checks what lands in the application's
 * settings. Keys a test needs are stored before open(), which builds the controller and the MIDI
 * handler on first use and then the dialog on both. A change in a widget is written to the
 * settings during the notification, and the handler picks it up from there on a later message, so
 * checks on the handler pump the message loop. Destroying a dialog that was not confirmed writes
 * the opening values back. The last two tests open the dialog from the main window's menu instead,
 * which needs the global midiHandler set first.
 */
#include "ui/AlertWindowAlerts.h"
#include "ui/WindowWrapper.h"
#include "app/ControllerLink.h"
#include "app/AppMenus.h"
#include "app/DURe4Zododovuded.h"
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "FakeMidiPorts.h"
#include "GuiFixture.h"
#include "ScriptedAlerts.h"
#include "SimNetwork.h"
#include "control/MidiHandler.h"
#include "control/ui/MidiSettingsComponent.h"
#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"

namespace
{
// The MIDI settings dialog on the application's settings, with a MIDI
// handler on fake devices: inputs "Made-up Pad" and "Made-up Pad Pro" (whose
// name begins with the other's), outputs "Made-up Pad" and "Light Box".
struct MidiSettingsTest : GuiFixture
{
    // The fakes are declared ahead of the controller and the handler built on them, so that
    // reverse destruction also ends the users before what they use.
    sim::SimNetwork network;
    FakeHttpClient http;
    sim::FakeMidiPorts ports;
    ScriptedAlerts alerts;
    BesideController beside;
    std::unique_ptr<MainController> controller;
    std::unique_ptr<MidiHandler> handler;

    void SetUp() override
    {
        GuiFixture::SetUp();
        // The order of these calls fixes the ids the tests select by: input id 1 is "Made-up Pad"
        // and id 2 is "Made-up Pad Pro".
        ports.addInput ("Made-up Pad", "in-a");
        ports.addInput ("Made-up Pad Pro", "in-b");
        ports.addOutput ("Made-up Pad", "out-a");
        ports.addOutput ("Light Box", "out-b");
        installShellAlerts (&alerts);
    }

    // Takes things down from user to used: the global pointer is cleared before the handler it
    // points to goes, and the handler goes before the controller it was built on. The alerts are
    // uninstalled first because the installed pointer is to a member of this fixture.
    void TearDown() override
    {
        installShellAlerts (nullptr);
        midiHandler = nullptr;
        handler.reset();
        ControllerTasks::endShared();   // what views queued uses the controller
        controller.reset();
        beside.reset();
        GuiFixture::TearDown();
    }

    // Replaces the controller and the handler without ending an old handler first, so it is meant
    // to run once in a test. Settings stored before the call are there when the handler is
    // constructed.
    void makeHandler()
    {
        MainController::Services s { network, *applicationProperties->getUserSettings(), http, Folders(), nullptr,
                                     nullptr, nullptr };
        controller = std::make_unique<MainController> (s);
        beside.build (*controller, http, *applicationProperties->getUserSettings());
        handler = std::make_unique<MidiHandler> (ports, *applicationProperties->getUserSettings(), *controller);
    }

    // Builds the handler if the test has not, so keys the handler should start with must be stored
    // before this call. The caller owns the dialog, and resetting the pointer is how the tests
    // close it. LooksAndLayout relies on the size of 800 by 720.
    std::unique_ptr<MidiSettingsComponent> open()
    {
        if (handler == nullptr)
            makeHandler();
        auto c = std::make_unique<MidiSettingsComponent> (*handler, settings());
        c->setSize (800, 720);
        return c;
    }

    // The fallback text tells a key that was never stored from one stored as an empty string,
    // which is what "No output" writes.
    juce::String value (const char* key) { return settings().getValue (key, "<missing>"); }

    // The dialog window on the desktop, or nullptr.
    static juce::DialogWindow* shownDialog()
    {
        // The loop runs to the end, so with several dialog windows on the desktop the one with the
        // highest index is returned.
        juce::DialogWindow* dialog = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                dialog = d;
        return dialog;
    }
};
} // namespace

TEST_F (MidiSettingsTest, OpensWithTheStoredValues)
{
    settings().setValue ("midiEnabled", true);
    // The port was added as "in-b"; the stored identifier differs in case and must still find
    // "Made-up Pad Pro".
    settings().setValue ("midiInputDevice", "IN-B");
    settings().setValue ("midiOutputDevice", "out-b");
    settings().setValue ("midiChannel", 5);
    settings().setValue ("volumeStepsize", 8.0);
    settings().setValue ("muteMessageType", 2);
    // A bare 0 is also a null pointer constant and could pick an overload taking a pointer; the
    // var keeps it a number.
    settings().setValue ("dimMessageType", juce::var (0));
    settings().setValue ("Group4Enabled", false);
    auto dialog = open();

    EXPECT_TRUE (dialog->enableButton.getToggleState());
    EXPECT_EQ (dialog->inputBox.getText(), "Made-up Pad Pro");
    EXPECT_EQ (dialog->outputBox.getText(), "Light Box");
    EXPECT_EQ (dialog->outputBox.getItemText (0), "No output");
    EXPECT_EQ (dialog->channelSlider.getValue(), 5.0);
    EXPECT_EQ (dialog->stepSlider.getValue(), 6.0) << "shown clamped to the slider";
    // The types are list positions, 0 for "Toggle" and 1 for "Momentary", so the stored 2 matches
    // no item and the box has index -1.
    EXPECT_EQ (dialog->row (MidiMapping::mute).type->getSelectedItemIndex(), -1) << "an unknown type shows nothing";
    EXPECT_EQ (dialog->row (MidiMapping::dim).type->getText(), "Toggle");
    EXPECT_EQ (dialog->row (MidiMapping::volumeUp).type->getText(), "Momentary");
    EXPECT_EQ (dialog->row (MidiMapping::volume).type, nullptr);
    EXPECT_FALSE (dialog->row (MidiMapping::group1 + 3).toggle.getToggleState());
    EXPECT_TRUE (dialog->row (MidiMapping::group1 + 4).toggle.getToggleState());
    // No number was stored for the tenth group, so 40 is the default of its row.
    EXPECT_EQ (dialog->row (MidiMapping::group1 + 9).number.getValue(), 40.0);
    EXPECT_EQ (dialog->row (MidiMapping::bmBypass).toggle.getButtonText(), "BM Bypass");

    // Nothing is written by opening.
    dispatch (50);
    EXPECT_EQ (value ("volumeStepsize"), "8.0");
    // Confirm stores the state of the widgets, not the values read at opening: the step size 8.0
    // was clamped to 6.0, and the mute type 2 became the empty selection -1. Destroying the dialog
    // afterwards must leave both as written.
    click (dialog->confirmButton);   // no duplicates: keeps what is shown
    EXPECT_TRUE (dialog->isConfirmed());
    dialog.reset();
    EXPECT_EQ (value ("volumeStepsize"), "6.0");
    EXPECT_EQ (value ("muteMessageType"), "-1");
}

TEST_F (MidiSettingsTest, EveryChangeIsWrittenAtOnceWithTheChosenDeviceIdentifiers)
{
    auto dialog = open();
    EXPECT_EQ (dialog->inputBox.getText(), "") << "no stored device: the boxes open empty";
    EXPECT_EQ (dialog->outputBox.getText(), "");

    // The shorter name chosen, though another name contains it.
    dialog->inputBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (value ("midiInputDevice"), "in-a");
    EXPECT_EQ (value ("midiOutputDevice"), "<missing>") << "an empty choice keeps what was stored, not the last device";
    // One changed widget writes the other rows' values too, so keys that were never stored now
    // hold the defaults on show.
    EXPECT_EQ (value ("volumeStepsize"), "0.5");
    EXPECT_EQ (value ("Group10Enabled"), "1");
    // The volume row has no type box (its pointer is null), so there is no selection to write
    // under this key.
    EXPECT_EQ (value ("volumeMessageType"), "<missing>") << "never written";

    // The output list begins with "No output" as id 1, which moves the devices up by one: "Made-up
    // Pad" is id 2 and "Light Box" is id 3.
    dialog->outputBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (value ("midiOutputDevice"), "out-b");
    dialog->outputBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (value ("midiOutputDevice"), "") << "\"No output\"";

    dialog->enableButton.setToggleState (true, juce::sendNotificationSync);
    dialog->channelSlider.setValue (9, juce::sendNotificationSync);
    dialog->row (MidiMapping::mute).number.setValue (70, juce::sendNotificationSync);
    dialog->row (MidiMapping::mute).type->setSelectedItemIndex (0, juce::sendNotificationSync);
    dialog->row (MidiMapping::group1 + 1).toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (value ("midiEnabled"), "1");
    EXPECT_EQ (value ("midiChannel"), "9");
    EXPECT_EQ (value ("muteMessageId"), "70");
    EXPECT_EQ (value ("muteMessageType"), "0");
    EXPECT_EQ (value ("Group2Enabled"), "0");

    // The handler follows the settings as they are written.
    EXPECT_TRUE (dispatchUntil ([&] { return handler->mapping().id[MidiMapping::mute] == 70; }));
    EXPECT_TRUE (handler->inputOpen());
    EXPECT_EQ (handler->mapping().channel, 9);
}

TEST_F (MidiSettingsTest, OneWritePerChangeAndAnUnpluggedDeviceStaysChosen)
{
    // Stored devices that are not connected now; no other key stored yet.
    settings().setValue ("midiInputDevice", "gone-in");
    settings().setValue ("midiOutputDevice", "gone-out");
    auto& file = *applicationProperties->getUserSettings();
    auto dialog = open();
    EXPECT_EQ (dialog->inputBox.getText(), "");

    // Counted after opening, so that the differences below cover the changes alone.
    const auto before = file.timesWritten();
    dialog->channelSlider.setValue (7, juce::sendNotificationSync);
    EXPECT_EQ (file.timesWritten() - before, 1) << "all keys of one change in one write";
    EXPECT_EQ (value ("midiChannel"), "7");
    EXPECT_EQ (value ("Group10Enabled"), "1");
    // The input box is empty because "gone-in" is not among the ports. Writing that empty box as a
    // choice would lose the user's device on an unrelated change such as the channel.
    EXPECT_EQ (value ("midiInputDevice"), "gone-in");
    EXPECT_EQ (value ("midiOutputDevice"), "gone-out");

    dialog->row (MidiMapping::dim).number.setValue (33, juce::sendNotificationSync);
    EXPECT_EQ (file.timesWritten() - before, 2);
    EXPECT_EQ (value ("midiInputDevice"), "gone-in");

    // Until the user picks another.
    dialog->inputBox.setSelectedId (2, juce::sendNotificationSync);
    dialog->outputBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (value ("midiInputDevice"), "in-b");
    EXPECT_EQ (value ("midiOutputDevice"), "");

    // Closing without Confirm writes the opening values back, in one write too.
    const auto beforeRevert = file.timesWritten();
    // The revert happens inside the destructor, so the file can be checked at once without pumping
    // messages. It brings back the identifiers of the absent devices, although the boxes could not
    // show them.
    dialog.reset();
    EXPECT_EQ (file.timesWritten() - beforeRevert, 1);
    EXPECT_EQ (value ("midiInputDevice"), "gone-in");
    EXPECT_EQ (value ("midiOutputDevice"), "gone-out");
}

TEST_F (MidiSettingsTest, CloseWithoutConfirmRevertsEveryKey)
{
    settings().setValue ("midiInputDevice", "in-b");
    settings().setValue ("volumeUpMessageId", 5);
    settings().setValue ("activateGroup9MessageType", juce::var (0));
    auto dialog = open();
    dialog->enableButton.setToggleState (true, juce::sendNotificationSync);
    dialog->inputBox.setSelectedId (1, juce::sendNotificationSync);
    dialog->row (MidiMapping::volumeUp).number.setValue (6, juce::sendNotificationSync);
    dialog->row (MidiMapping::group1 + 8).type->setSelectedItemIndex (1, juce::sendNotificationSync);
    dialog->stepSlider.setValue (2.5, juce::sendNotificationSync);
    EXPECT_EQ (value ("midiInputDevice"), "in-a");

    // Confirm refuses two functions on one number (disabled rows count too).
    dialog->row (MidiMapping::dim).toggle.setToggleState (false, juce::sendNotificationSync);
    // Volume up was set to 6 above, so dim now shares its number. The dim row was switched off
    // first to show that a disabled row still takes part in the check.
    dialog->row (MidiMapping::dim).number.setValue (6, juce::sendNotificationSync);
    click (dialog->confirmButton);
    // Asserted rather than expected, because at (0) below needs an alert to be there.
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_EQ (alerts.at (0).title, "MIDI Setting Error");
    EXPECT_EQ (alerts.at (0).message,
               "Duplicate MIDI CC number found. Use unique MIDI CC numbers for each RNX function.");
    EXPECT_FALSE (dialog->isConfirmed());

    dialog.reset();
    // Keys that were not stored before opening come back as the opening values, not as missing:
    // "0" here, an empty output device, dim on number 24 and a step of 0.5.
    EXPECT_EQ (value ("midiEnabled"), "0");
    EXPECT_EQ (value ("midiInputDevice"), "in-b");
    EXPECT_EQ (value ("midiOutputDevice"), "");
    EXPECT_EQ (value ("volumeUpMessageId"), "5");
    EXPECT_EQ (value ("dimMessageId"), "24");
    EXPECT_EQ (value ("dimEnabled"), "1");
    EXPECT_EQ (value ("activateGroup9MessageType"), "0");
    EXPECT_EQ (value ("volumeStepsize"), "0.5");
}

TEST_F (MidiSettingsTest, TheCommandLogShowsTheNewestMessageFirst)
{
    settings().setValue ("midiEnabled", true);
    settings().setValue ("midiInputDevice", "in-a");
    auto dialog = open();
    // The arguments are the device identifier, channel, controller number and value. The input is
    // already open, since the handler was built with MIDI enabled and this device stored.
    ports.controlChange ("in-a", 1, 7, 1);
    ports.controlChange ("in-a", 1, 7, 2);
    ASSERT_TRUE (dispatchUntil ([&] { return dialog->commandLog.getText().contains ("Value: 2"); }));
    // A line break left at the end would count as a further, empty line, so it is trimmed before
    // splitting.
    const auto lines = juce::StringArray::fromLines (dialog->commandLog.getText().trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].endsWith ("Made-up Pad:  Channel: 1, CC: 7, Value: 2"));
    EXPECT_TRUE (lines[1].endsWith ("Value: 1"));
    EXPECT_TRUE (dialog->commandLog.isReadOnly());
}

TEST_F (MidiSettingsTest, LooksAndLayout)
{
    auto dialog = open();
    const auto background = dialog->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto image = dialog->createComponentSnapshot ({ 0, 0, 800, 720 }, true, 1.0f);
    // The point lies left of the command log, which starts at x = 408, and below it, as 88 + 140 =
    // 228. It is also above the first group row at y = 295, so bare background must show there.
    EXPECT_EQ (image.getPixelAt (400, 250).getARGB(), background.getARGB()) << "between the two columns";
    // The right edge is 650 + 150 = 800, the dialog's full width, and the bottom is 679 + 32 =
    // 711, which leaves 9 pixels below.
    EXPECT_EQ (dialog->confirmButton.getBounds(), juce::Rectangle<int> (650, 679, 150, 32));
    EXPECT_EQ (dialog->cancelButton.getBounds(), juce::Rectangle<int> (0, 679, 150, 32));
    EXPECT_EQ (dialog->row (MidiMapping::group1).toggle.getBounds(), juce::Rectangle<int> (426, 295, 152, 24));
    EXPECT_EQ (dialog->commandLog.getBounds(), juce::Rectangle<int> (408, 88, 376, 140));
    EXPECT_EQ (dialog->inputBox.getTextWhenNoChoicesAvailable(), "(no choices)");
}

TEST_F (MidiSettingsTest, TheSettingsMenuOpensItAndEscapeReverts)
{
    makeHandler();
    // The menu action has no handler passed to it, so the global must be set before the item is
    // performed. TearDown clears it again.
    midiHandler = handler.get();
    auto mainWindow = std::make_unique<DURe4Zododovuded::MainWindow> ("main");
    // The height of 650 is chosen below the 720 the rows need, so the dialog has to scroll.
    mainWindow->setBounds ({ 100, 80, 900, 650 });
    dispatch();
    ASSERT_TRUE (ControllerLink::externalControlMenuItem (AppMenus::settings, 1));

    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "RNX MIDI Settings");
    EXPECT_EQ (dialog->getHeight(), 650) << "laid over the main window";
    auto* viewport = dynamic_cast<juce::Viewport*> (dialog->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* content = dynamic_cast<MidiSettingsComponent*> (viewport->getViewedComponent());
    ASSERT_NE (content, nullptr);
    // Laid over a window lower than its rows, the dialog scrolls rather than
    // putting its buttons over them.
    EXPECT_GE (content->getHeight(), 720);
    EXPECT_GE (content->confirmButton.getY(), content->row (MidiMapping::groupByValue).toggle.getBottom());
    // The closing dialog deletes its content, so the raw pointer may not be used after that; the
    // safe pointer turns null instead and can be polled.
    juce::Component::SafePointer<juce::Component> alive (content);

    content->channelSlider.setValue (12, juce::sendNotificationSync);
    EXPECT_EQ (value ("midiChannel"), "12");
    // Called through the Component base, where keyPressed is public; the virtual call still
    // reaches the dialog window's own handling of Escape.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Escape lets the dialog go on a later message, so the reverted channel is read only once the
    // content has been deleted.
    EXPECT_TRUE (dispatchUntil ([&] { return alive.getComponent() == nullptr; }));
    EXPECT_EQ (value ("midiChannel"), "1");
    mainWindow.reset();
}

// At quit the dialog goes while the settings it reverts into are still there
// (the framework's own teardown deleted it only after them: a crash at quit).
TEST_F (MidiSettingsTest, TheQuitClosesTheOpenDialogBeforeTheSettingsGo)
{
    makeHandler();
    midiHandler = handler.get();
    auto mainWindow = std::make_unique<DURe4Zododovuded::MainWindow> ("main");
    mainWindow->setBounds ({ 100, 80, 900, 650 });
    dispatch();
    ASSERT_TRUE (ControllerLink::externalControlMenuItem (AppMenus::settings, 1));
    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    auto* viewport = dynamic_cast<juce::Viewport*> (dialog->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* content = dynamic_cast<MidiSettingsComponent*> (viewport->getViewedComponent());
    ASSERT_NE (content, nullptr);
    juce::Component::SafePointer<juce::Component> alive (content);
    // An unconfirmed change, so that the close has something to revert: 12 is written now, and 1,
    // the opening value, must be back afterwards.
    content->channelSlider.setValue (12, juce::sendNotificationSync);

    closeDialogWindows();   // the quit's step, before the settings and the MIDI handler go
    // Checked before any message is pumped, unlike the Escape test: a deletion left to a later
    // message could come after the settings had gone.
    EXPECT_EQ (alive.getComponent(), nullptr) << "deleted at once, not left to the framework";
    EXPECT_EQ (value ("midiChannel"), "1") << "what was not confirmed is reverted";
    EXPECT_EQ (shownDialog(), nullptr);
    dispatch();
    // Pending messages have run by now; a modal entry still left would go on blocking input to the
    // main window.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    closeDialogWindows();   // nothing left to close
    mainWindow.reset();
}
