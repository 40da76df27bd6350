#pragma once

#include "CloudCalibrationJob.h"

// The cloud woofer-system (LowReach) job: "we_cal_config.txt" and the
// recordings go up, the progress file "we_cal_progress.txt" is mirrored while
// the run waits, the session is kept alive every 10 s. "param1" is the number
// of accepted recordings, "param2" the mode counted from 1.
class CloudLowReach : public CloudCalibrationJob
{
public:
    // `lowReachMode` is the mode's index 0..4.
    CloudLowReach (Context context, int recordingCount, int lowReachMode);
    static Kind kindOfJob();
};
