/*
 * Describes the LowReach job to the shared base class, which receives these settings once, at
 * construction.
 */
#include "CloudLowReach.h"

CloudCalibrationJob::Kind CloudLowReach::kindOfJob()
{
    Kind k;
    k.calType = "WeCal";
    k.requestFile = "we_cal_config.txt";
    k.progressFile = "we_cal_progress.txt";
    k.progressScript = "wecalprogresstxt.php";
    k.durationScript = "DbUpdateLowreachDuration.php";
    k.requestMissingStatus = "wecalTXTMissing";
    k.logName = "CloudLowReach";
    k.keepAliveMs = 10000;
    return k;
}

// `kindOfJob` is static, so it can run before the base exists; mode index 0 is passed as 1.
CloudLowReach::CloudLowReach (Context jobContext, int recordingCount, int lowReachMode)
    : CloudCalibrationJob (kindOfJob(), std::move (jobContext), recordingCount, lowReachMode + 1)
{
}
