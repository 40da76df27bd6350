#pragma once

#include "CopiesEnd.h"
#include "CopyHold.h"
#include "RecordingCopyDisk.h"

#include <memory>

// A data folder's copy held at its data sync whenever `hold` is set (from the
// start, or by the test before each copy it wants held); however the test
// ends, the copy is let go and ended first. Declare it after everything a
// copy's follow-up reaches.
struct CopyHeldAtDataSync
{
    explicit CopyHeldAtDataSync (bool heldFromTheStart = false)
    {
        if (heldFromTheStart)
            hold = std::make_unique<CopyHold>();
        disk.onStep = [this] (const RecordingCopyDisk::Step& step) {
            if (step.kind == RecordingCopyDisk::Kind::syncData && hold != nullptr)
                hold->hold();
        };
    }

    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    CopiesEnd copiesEnd { [this] {
        if (hold != nullptr)
            hold->release();
    } };
};
