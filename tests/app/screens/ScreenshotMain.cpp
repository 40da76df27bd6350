// Writes a picture of every registered page and window in both themes, on an
// empty simulated network and on a small room with units online.
//   rnx_screenshots OUTPUT_FOLDER [NAME_FILTER]

#include "jobs/MessageDispatch.h"
#include "ui/AppGlobals.h"
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "HangLimit.h"
#include "KnobBackend.h"
#include "ui/RNXSettings.h"
#include "RecordingMidiEcho.h"
#include "ScreenRoom.h"
#include "Screens.h"
#include "outside/FolderRemoval.h"
#include "ScriptedAlerts.h"
#include "ui/Language.h"
#include "ui/VarkeloLookAndFeel.h"
#include "app/XServerAtoms.h"
#include "controller/SecondaryWindows.h"
#include "controller/SetupFileOwner.h"
#include "jobs/ControllerTasks.h"

#include <cstdlib>
#include <iostream>

#include <X11/Xlib.h>

namespace screens
{
std::vector<Shot>& all()
{
    // Built on the first call, because Register objects in other source files run during static
    // initialisation in no fixed order and may come here before a plain global vector would exist.
    static std::vector<Shot> shots;
    return shots;
}

Register::Register (Shot shot) { all().push_back (std::move (shot)); }
} // namespace screens

namespace
{
struct NoWindows : SecondaryWindows
{
    void closeAll() override {}
};

void settle (int ms) { MessageDispatch::runFor (ms); }

// Tests the condition before looking at the clock, so one that is already true costs no wait, and
// one that turns true during the last 20 ms step still counts.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        settle (20);
    }
    return true;
}

// One run of one shot: a fresh home, settings, room and controller.
bool take (const screens::Shot& shot, bool dark, bool full, const juce::File& outFolder)
{
    // Supplies just a unique path, which is then made into a folder. Because it fills with files,
    // it is removed explicitly at the end of the run.
    juce::TemporaryFile homeFile;
    const auto home = homeFile.getFile();
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // With these unset, the XDG defaults fall back to folders under HOME, which now is this run's
    // own folder.
    for (auto* v : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR" })
        unsetenv (v);
    // These two are set rather than unset, because their defaults are machine-wide folders such as
    // /etc/xdg, whose content could change the pictures.
    setenv ("XDG_DATA_DIRS", home.getChildFile ("system-share").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_DIRS", home.getChildFile ("system-etc").getFullPathName().toRawUTF8(), 1);

    // A global raw pointer that this function owns: it is deleted near the end, after the
    // controller that was given its user settings.
    applicationProperties = new RNXSettings (Folders().settingsFile(), home.getChildFile ("common/RNXv4.cfg"));
    applicationProperties->getUserSettings()->setValue ("theme", dark ? "dark" : "light");
    // The cloud is never reached: a closed local port.
    applicationProperties->getUserSettings()->setValue ("cloudHost", "http://127.0.0.1:9/");

    VarkeloLookAndFeel look (dark ? VarkeloLookAndFeel::darkScheme() : VarkeloLookAndFeel::lightScheme());
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    // RNX_SCREENSHOT_LANGUAGE (a setting such as "Japanese") draws every
    // picture in that language and its typeface; its name is in the file name.
    const juce::String language (std::getenv ("RNX_SCREENSHOT_LANGUAGE") != nullptr ? std::getenv ("RNX_SCREENSHOT_LANGUAGE") : "");
    if (language.isNotEmpty())
    {
        applicationProperties->getUserSettings()->setValue ("language", language);
        applyLanguage();
    }

    // Stays false when the maker returns no component or the file cannot be written, and the
    // caller then counts the run as failed.
    bool written = false;
    {
        // The block ends the room and the fakes before the look and feel and the settings are
        // taken down below. Within it, the room is declared first and so is destroyed last.
        screens::ScreenRoom room;
        if (full)
        {
            // The room's setup places every unit on the grid.
            room.populate();
            const auto setupFile = home.getChildFile ("Simulated room.kvo");
            room.writeSetup (setupFile);
            applicationProperties->getUserSettings()->setValue (SetupFileOwner::kLastUsedSetting,
                                                                setupFile.getFullPathName());
        }
        sim::KnobBackend hid (room.network());
        hid.knobPlugged = false;
        FakeHttpClient http;
        ScriptedAlerts alerts;
        RecordingMidiEcho midi;
        NoWindows windows;
        MainController::Services services { hid, *applicationProperties->getUserSettings(), http, Folders(),
                                            &alerts, &midi, &windows };
        MainController::Timing timing;
        timing.cycleMs = 20;
        timing.linkReopenMs = 5;
        timing.pauseScale = 0.0;
        auto controller = std::make_unique<MainController> (services, timing);
        // Set before start-up and before a maker runs, since views may reach the controller
        // through this global. It does not own the controller and is cleared once that is gone.
        myController = controller.get();
        BesideController beside;
        beside.build (*controller, http, *applicationProperties->getUserSettings(), true);
        controller->initialize (RNX_VERSION_TEXT);

        // A unit counts as online when it is initialised and has a non-zero rid. The target is the
        // network's own unit list, so it follows changes to the room. After a timeout the run goes
        // on and draws what is there.
        if (full)
            waitUntil ([&] {
                int online = 0;
                for (auto* d : controller->getDevices())
                    if (d->initialised && d->rid != 0)
                        ++online;
                return online >= (int) room.network().units().size();
            }, kHangLimitMs);

        screens::Context context { *controller, room.network(), dark, full };
        // The maker runs after the wait, so with a full room it can look up devices and change
        // their state.
        if (auto component = shot.make (context))
        {
            component->setSize (shot.width, shot.height);
            component->setVisible (true);
            // Gives timers and queued messages their turn between showing the component and
            // drawing it; a shot that needs longer sets its own settleMs.
            settle (shot.settleMs);
            const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
            // For example, "main-panel" in the dark theme with units online and the language
            // "Japanese" becomes main-panel-dark-full-japanese.png.
            const auto file = outFolder.getChildFile (shot.name + "-" + (dark ? "dark" : "light") + "-"
                                                      + (full ? "full" : "empty")
                                                      + (language.isNotEmpty() ? "-" + language.toLowerCase() : juce::String())
                                                      + ".png");
            // An output stream on an existing file appends to it, so a picture from an earlier run
            // has to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            written = out.openedOk() && png.writeImageToStream (image, out);
            // The component may refer to the controller, so it is destroyed while that still
            // exists.
            component.reset();
        }

        // From here the order matters: the controller's thread stops first, then the other work
        // that may use the controller ends, and after that the controller is destroyed.
        controller->stopControllerThread();
        controller->waitForStartupWork();   // the start-up work asks the cloud
        ControllerTasks::endShared();   // what views queued uses the controller
        beside.endCloud();              // its worker's job may use the controller
        controller.reset();
        myController = nullptr;
        beside.reset();
    }

    // The default look is a local of this function, so the framework gets its own back before that
    // local goes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    delete applicationProperties;
    applicationProperties = nullptr;
    FolderRemoval::removeAll (home);   // pictures leave names in it that are not UTF-8
    return written;
}
} // namespace

// Returns 2 for a missing argument, 1 when there is no display or a picture failed, and 0
// otherwise, also when the filter matches no shot.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: rnx_screenshots OUTPUT_FOLDER [NAME_FILTER]" << std::endl;
        return 2;
    }
    // Without a window manager some window properties do not exist; the
    // framework's alert windows ask for them, and that must not end the run.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    XServerAtoms::prepare();
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::cerr << "No display: run under an X server (xvfb-run)." << std::endl;
        return 1;
    }

    // An absolute argument is taken as it stands; a relative one is resolved against the working
    // directory.
    const juce::File outFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    outFolder.createDirectory();
    const juce::String filter = argc > 2 ? juce::String (argv[2]) : juce::String();

    int failed = 0, taken = 0;
    for (const auto& shot : screens::all())
    {
        // A case-sensitive match anywhere in the name: "subwoofer" picks both settings-subwoofer
        // and settings-subwoofer-gen1.
        if (filter.isNotEmpty() && ! shot.name.contains (filter))
            continue;
        // Four runs per shot, each with its own home, room and controller, so a state set by one
        // maker does not carry over through them.
        for (bool dark : { true, false })
            for (bool full : { false, true })
            {
                if (take (shot, dark, full, outFolder))
                    ++taken;
                else
                {
                    // A failed run is reported and counted, and the remaining ones still go ahead.
                    ++failed;
                    std::cerr << "could not take " << shot.name << std::endl;
                }
            }
    }
    std::cout << taken << " screenshots in " << outFolder.getFullPathName() << std::endl;
    return failed == 0 ? 0 : 1;
}
