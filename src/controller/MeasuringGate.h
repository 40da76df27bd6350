#pragma once

#include <atomic>
#include <functional>

// Closed while a measurement runs: the user's level, mute, dim, bypass and
// group changes (knob, remote keys, MIDI, the panel) must not change the
// level a sweep plays at, so they are refused while it is closed. Nested
// closings count (a runner closes it for its whole run, each sweep again).
//
// The first refusal of a measurement tells the user why (through `onRefusal`,
// which the controller posts to the message thread); later ones are only
// logged until the gate opens again. Once the measurement's end has begun
// (`ending`), refusals are only logged too: the end steps still hold the
// level, but nothing measures any more that the user could cancel, and a
// move read only then (the potentiometer's, read by a poll that the sweeps
// held off) must not bring up the message after the measurement. A press
// the user makes just now (a click, a key, the knob's long press) is told
// in the end steps too, once: the level is still held, and a press refused
// unseen looks like one that went missing.
class MeasuringGate
{
public:
    // Closes the gate for its lifetime.
    class Scope
    {
    public:
        explicit Scope (MeasuringGate& g) : gate (g) { gate.close(); }
        ~Scope() { gate.open(); }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        MeasuringGate& gate;
    };

    bool isClosed() const { return depth.load() > 0; }

    // True when `what` must not run now: logged, and the first refusal of
    // this measurement reported through onRefusal; with `pressNow`, the
    // first press refused after the end steps began is reported too.
    bool refuses (const char* what, bool pressNow = false);

    std::function<void()> onRefusal;
    // Called on the thread whose scope opens the gate (the last one nested),
    // holding no lock of the gate's: what the refusals showed while it was
    // closed is shown again as the measurement ends.
    std::function<void()> onOpened;

    // The measurement's end steps begin: no refusal is told until the gate
    // has opened and closed again.
    void ending()
    {
        told = true;
        pressToldInEnd = false;
        endStepsBegun = true;
    }

private:
    void close();
    void open();

    std::atomic<int> depth { 0 };
    std::atomic<bool> told { false };
    std::atomic<bool> endStepsBegun { false };
    std::atomic<bool> pressToldInEnd { false };
};
