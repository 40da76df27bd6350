#pragma once

#include "jobs/CheckSequence.h"

#include <juce_core/juce_core.h>

class Calibration;
class MainController;

// What must hold before a room measurement starts, checked in the order the
// user meets them: the adapter, the loudspeakers, the microphone and the
// background level (the hardware), then the cloud and the microphone
// correction file. Both halves exchange frames or ask the cloud, so they run
// beside the message thread; the caller shows the text of the first failure.
namespace TuneFitChecks
{
enum class Hardware
{
    ok,
    adapterOffline,
    loudspeakersOffline,
    noMicrophone,
    levelTooLow,    // below 25 dB SPL: a connection fault or a faulty microphone
    noisy           // above 65 dB SPL: the user is asked whether to go on
};

// The hardware half. With `markLayout` every unit of the active group gets the
// place state "layout", in setup order, up to and including the first one
// that is off line. Takes the controller's lock per unit. An adapter an open
// is reading again is waited for (bounded) rather than called off line.
Hardware checkHardware (MainController& controller, bool markLayout);

// The SPL limits on their own (MicrophoneCheck's, for the rule's table).
Hardware levelCheck (int spl);

// A hardware outcome that ends the checks (a noisy room is a question).
bool stops (Hardware outcome);

enum class Cloud
{
    ok,
    unreachable,        // the cloud optimiser needs the service
    micFileMissing      // local optimiser: no correction file here and none could be fetched
};

// The cloud half for optimiser 0 (cloud) or 1 (local) and the typed
// microphone serial. The service's reachability is always asked. Cloud: the
// service must answer; when it holds the serial's correction file (or, with
// `acceptLocalFile`, one is here), the serial is written to the adapter.
// Local: the file must be here or be fetched. Blocks on the cloud.
Cloud checkCloud (MainController& controller, Calibration& calibration, int optimiser, const juce::String& serial,
                  bool acceptLocalFile);

// Where the cloud half runs in a page's check sequence: the cloud client's
// own worker, one exchange after the other, so a service that takes its
// whole time-out never holds up the task thread's mutes and level changes.
CheckSequence::Place cloudWorker (Calibration& calibration);

// The two halves as steps of a page's check sequence: each notes its outcome
// and tells whether the sequence goes on (a noisy room goes on to the
// question). The cloud half takes the optimiser the page noted before it.
struct Outcome
{
    Hardware hardware = Hardware::ok;
    int optimiser = 0;
    Cloud cloud = Cloud::ok;
};
bool hardwareStep (MainController& controller, bool markLayout, Hardware& outcome);
bool cloudStep (MainController& controller, Calibration& calibration, const juce::String& serial, bool acceptLocalFile,
               Outcome& outcome);

// A typed serial the page may start with: one to six digits.
bool acceptsTypedSerial (const juce::String& typed);

struct Text
{
    juce::String title, message;
    bool warning = false;
};
// The alert of a failed check (translated).
Text textOf (Hardware outcome);
Text textOf (Cloud outcome);
} // namespace TuneFitChecks
