#pragma once

#include "CloudCalibrationJob.h"

// The cloud TuneFit 2 job: "totunefit.json" and the recordings go up, the
// progress document "tornx.json" is mirrored every second while the run
// waits, the operating system's name and the report flag are sent.
class CloudTuneFit2 : public CloudCalibrationJob
{
public:
    // `deviceCount` loudspeakers measured at `positionCount` positions.
    CloudTuneFit2 (Context context, int deviceCount, int positionCount);
    static Kind kindOfJob();
};
