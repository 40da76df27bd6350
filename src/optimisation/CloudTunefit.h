#pragma once

#include "CloudCalibrationJob.h"

// The legacy cloud TuneFit job: "stereo.txt" and the recordings go up, the
// progress text "tunefit.txt" is mirrored while the run waits; the session
// start carries no versions and the queue number is kept without a status
// report.
class CloudTunefit : public CloudCalibrationJob
{
public:
    CloudTunefit (Context context, int deviceCount, int positionCount);
    static Kind kindOfJob();
};
