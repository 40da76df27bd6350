#include "FakeHttpClient.h"
#include "app/HelpComponent.h"
#include "app/InfoPanel.h"
#include "app/RNXAbout.h"
#include "Screens.h"
#include "controller/DataCopyJournal.h"
#include "ui/JobWindow.h"
#include "ui/AlertWindowAlerts.h"

namespace
{
// An alert naming a long path (a decomposed "Ü" in it), as an 800-pixel
// screen shows it: the path wrapped within the box after its separators,
// the name composed.
struct ScreenWithAlert : juce::Component
{
    std::unique_ptr<juce::AlertWindow> alert;
};
screens::Register longPathAlert { { "alert-long-path", 800, 420, [] (screens::Context&) {
                                       juce::String path = juce::CharPointer_UTF8 ("/media/engineer/U\xcc\x88" "bung");
                                       for (int i = 0; path.length() < 300; ++i)
                                           path << "/Studio_" << i << "_Mastering_Room_Calibration";
                                       const auto message = TRANS ("The file could not be read:") + "\n" + path + "/Regie.kvo";
                                       auto screen = std::make_unique<ScreenWithAlert>();
                                       screen->setSize (800, 420);
                                       screen->alert = std::make_unique<juce::AlertWindow> (
                                           TRANS ("Error"), AlertWindowAlerts::fitted (TRANS ("Error"), message, 800),
                                           juce::MessageBoxIconType::WarningIcon);
                                       screen->addAndMakeVisible (*screen->alert);
                                       screen->alert->addButton (TRANS ("OK"), 1);   // lays it out again, in its parent
                                       screen->alert->setCentrePosition (screen->getLocalBounds().getCentre());
                                       return std::unique_ptr<juce::Component> (std::move (screen));
                                   } } };
} // namespace

namespace
{
// The pop-up level panel at the size the tray gives it; with the room online
// it shows a muted level and a microphone.
screens::Register levelPanel { { "level-panel", 420, 180, [] (screens::Context& c) {
                                    if (c.full)
                                    {
                                        c.controller.level().set (-23.5f, false);
                                        c.controller.level().setMute (true, false);
                                        c.controller.adapter->micCounter = 4;
                                        c.controller.adapter->micRms = 1 << 24;
                                    }
                                    return std::unique_ptr<juce::Component> (new InfoPanel (60));
                                } } };

// The About dialog once the service has answered: up to date when empty,
// an update when full.
screens::Register about { { "about", 484, 438, [] (screens::Context& c) {
                               auto http = std::make_shared<FakeHttpClient>();
                               const juce::String newest = c.full ? "9.0.0" : RNX_VERSION_TEXT;
                               http->handler = [newest] (const juce::String&) { return HttpResponse { true, 200, newest }; };
                               return std::unique_ptr<juce::Component> (
                                   new RNXAbout (http, "https://cloud.example.org/CloudTunefit/"));
                           } } };

// The About dialog as the program shows it: over the main window, at its size.
screens::Register aboutOverWindow { { "about-over-window", 900, 650, [] (screens::Context&) {
                                         auto http = std::make_shared<FakeHttpClient>();
                                         http->handler = [] (const juce::String&) { return HttpResponse { true, 200, RNX_VERSION_TEXT }; };
                                         return std::unique_ptr<juce::Component> (
                                             new RNXAbout (http, "https://cloud.example.org/CloudTunefit/"));
                                     } } };

// The help page; with the room online a topic's video area is shown.
screens::Register help { { "help", 800, 600, [] (screens::Context& c) {
                              auto page = std::make_unique<HelpComponent>();
                              if (c.full)
                              {
                                  const auto video = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                         .getChildFile (HelpComponent::kGroupVideo);
                                  video.replaceWithText ("-");
                                  page->videoFile = [video] (const juce::String&) { return video; };
                                  page->groupButton.triggerClick();
                              }
                              return std::unique_ptr<juce::Component> (page.release());
                          } } };
// The alert and question boxes: an information box when empty, a warning
// when full; a question with three answers.
std::unique_ptr<juce::Component> alertBox (juce::MessageBoxIconType type, const juce::String& title,
                                           const juce::String& text, juce::StringArray buttons)
{
    auto box = std::make_unique<juce::AlertWindow> (title, text, type);
    for (int i = 0; i < buttons.size(); ++i)
        box->addButton (buttons[i], i + 1);
    return box;
}

screens::Register alertMessage { { "alert-message", 520, 200, [] (screens::Context& c) {
                                      return c.full ? alertBox (juce::MessageBoxIconType::WarningIcon, "Login failed",
                                                                "The server did not answer. Please try again later.", { "OK" })
                                                    : alertBox (juce::MessageBoxIconType::InfoIcon, "Export",
                                                                "The setup was exported to the desktop.", { "OK" });
                                  } } };

screens::Register alertQuestion { { "alert-question", 520, 200, [] (screens::Context&) {
                                       return alertBox (juce::MessageBoxIconType::QuestionIcon, "Save settings",
                                                        "Do you want to save the changes of the current setup?",
                                                        { "Yes", "No", "Cancel" });
                                   } } };

// Long alert texts as the alerts show them, on a stand-in screen 900 pixels
// wide: in Japanese or Chinese their lines end where the language allows,
// and the alert stays whole on the screen. Empty: the phase alignment's
// message without pairs; full: the woofer-system start question.
struct AlertOnScreen : juce::Component
{
    AlertOnScreen (const juce::String& title, const juce::String& message, juce::MessageBoxIconType type,
                   juce::StringArray buttons)
        : box (title, AlertWindowAlerts::fitted (title, message, 900), type)
    {
        setSize (900, 548);
        addAndMakeVisible (box);
        for (int i = 0; i < buttons.size(); ++i)
            box.addButton (buttons[i], i + 1);
        box.sendLookAndFeelChange();   // laid out for this screen
        box.setCentrePosition (getLocalBounds().getCentre());
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    juce::AlertWindow box;
};

screens::Register alertLongText { { "alert-long-text", 900, 548, [] (screens::Context& c) {
                                       return c.full
                                                  ? std::make_unique<AlertOnScreen> (
                                                      TRANS ("Start LowReach"),
                                                      TRANS ("System will sweep through all monitors. Place your microphone to the Primary listening position at ear height and make sure room is quiet when measuring."),
                                                      juce::MessageBoxIconType::QuestionIcon,
                                                      juce::StringArray { TRANS ("Start"), TRANS ("Cancel") })
                                                  : std::make_unique<AlertOnScreen> (
                                                      TRANS ("Select the subwoofer and monitor pair(s)"),
                                                      TRANS ("Please select the subwoofer and monitor pair(s) by first clicking the subwoofer icon, then clicking the monitor icon that is used to calibrate the subwoofer phase.Then click the Calibrate button again."),
                                                      juce::MessageBoxIconType::InfoIcon, juce::StringArray { TRANS ("OK") });
                                   } } };

// The Group Preset menu's Delete question, as its box lays it out: its
// lines end at the framework's own breaks, never a word left alone.
screens::Register alertDeleteGroup { { "alert-delete-group", 900, 548, [] (screens::Context&) {
                                          return std::make_unique<AlertOnScreen> (
                                              TRANS ("Notification"),
                                              TRANS ("The current group will be deleted, are you sure you want to proceed?"),
                                              juce::MessageBoxIconType::QuestionIcon,
                                              juce::StringArray { TRANS ("Yes"), TRANS ("No") });
                                      } } };

// A Duplicate held behind a disk that does not answer: its wait offers
// Cancel until the change begins.
screens::Register heldDuplicate { { "held-duplicate", 420, 150, [] (screens::Context&) {
                                       JobWindow::Options options;
                                       options.title = TRANS ("Duplicate");
                                       options.cancelBeforeStart = std::make_shared<CancelBeforeStart>();
                                       return JobWindow::picture (options, -1.0, TRANS ("This folder does not answer."));
                                   }, 200 } };

// A quit that waits for a data folder's copy: the copy's window offers the
// quit's Cancel with its note; and what the next start tells of a copy that
// did not end.
screens::Register quitWaitsForCopy { { "quit-waits-for-copy", 420, 130, [] (screens::Context&) {
                                          JobWindow::Options options;
                                          options.title = TRANS ("Rename Group");
                                          options.bar = JobWindow::Bar::determinate;
                                          options.withCancel = true;
                                          return JobWindow::picture (
                                              options, 0.95,
                                              TRANS ("Quitting when the copy has ended. Cancel quits at once and leaves the copy unfinished."));
                                      }, 200 } };
// A quit that waits for the task thread's work (held on a silent disk), and
// the start's note while the setups' folder does not answer.
screens::Register quitWaitsForWork { { "quit-waits-for-work", 420, 130, [] (screens::Context&) {
                                          JobWindow::Options options;
                                          options.title = TRANS ("Quitting");
                                          options.withCancel = true;
                                          return JobWindow::picture (
                                              options, -1.0,
                                              TRANS ("Quitting when the work under way has ended. Cancel quits at once and leaves it unfinished."));
                                      }, 200 } };
// The quit's save on a disk that does not answer: its window once the
// write has run a moment, with the Cancel that quits at once.
screens::Register quitWaitsForSave { { "quit-waits-for-save", 420, 130, [] (screens::Context&) {
                                          JobWindow::Options options;
                                          options.title = TRANS ("Quitting");
                                          options.withCancel = true;
                                          return JobWindow::picture (
                                              options, -1.0,
                                              TRANS ("Quitting when the setup has been saved. Cancel quits at once without "
                                                     "waiting for it; the setup may then not be saved."));
                                      }, 200 } };
screens::Register startWaitsForFolder { { "alert-start-waits-for-folder", 900, 548, [] (screens::Context&) {
                                             return std::make_unique<AlertOnScreen> (
                                                 "RNX4",
                                                 TRANS ("Waiting for the setups' folder, which does not answer:")
                                                     + "\n/home/user/Documents/Varkelo/RNX4/Setup Files",
                                                 juce::MessageBoxIconType::WarningIcon,
                                                 juce::StringArray { TRANS ("Quit") });
                                         } } };
// An open over a setup whose file could not be written asks before the
// setup is dropped.
screens::Register openOverUnsavedSetup { { "alert-open-over-unsaved-setup", 900, 548, [] (screens::Context&) {
                                              return std::make_unique<AlertOnScreen> (
                                                  TRANS ("Setup not saved"),
                                                  juce::String ("/home/user/Documents/Varkelo/RNX4/Setup Files/Studio A.kvo: No space left on device")
                                                      + "\n\n"
                                                      + TRANS ("Save the setup under another name before opening another, or open without saving it?"),
                                                  juce::MessageBoxIconType::WarningIcon,
                                                  juce::StringArray { TRANS ("Save As..."), TRANS ("Open without saving"), TRANS ("Cancel") });
                                          } } };
screens::Register copyNotFinished { { "alert-copy-not-finished", 900, 548, [] (screens::Context&) {
                                         DataCopyJournal::Cleared cleared;
                                         cleared.copies.push_back ({ DataCopyJournal::Purpose::saveAs,
                                                                     "/home/user/Documents/Varkelo/RNX4/Setup Files/_Studio B",
                                                                     DataCopyJournal::Stage::stopped });
                                         cleared.copies.push_back ({ DataCopyJournal::Purpose::rename,
                                                                     "/home/user/Documents/Varkelo/RNX4/Setup Files/_Studio A/Stage",
                                                                     DataCopyJournal::Stage::copied });
                                         cleared.copies.push_back ({ DataCopyJournal::Purpose::duplicate,
                                                                     "/home/user/Documents/Varkelo/RNX4/Setup Files/_Studio A/Stage 2",
                                                                     DataCopyJournal::Stage::followed });
                                         return std::make_unique<AlertOnScreen> (cleared.title(), cleared.text(),
                                                                                 juce::MessageBoxIconType::WarningIcon,
                                                                                 juce::StringArray { TRANS ("OK") });
                                     } } };
} // namespace
