/*
 * Describes one kind of cloud calibration job to the shared base class through a fixed set of
 * names and two switches.
 */
#include "CloudTunefit.h"

CloudCalibrationJob::Kind CloudTunefit::kindOfJob()
{
    Kind k;
    k.calType = "TuneFit";
    k.requestFile = "stereo.txt";
    k.progressFile = "tunefit.txt";
    k.progressScript = "tunefittxt.php";
    k.durationScript = "DbUpdateTunefitDuration.php";
    k.requestMissingStatus = "stereTXTMissing";
    k.logName = "CloudTunefit";
    k.versionsInSessionStart = false;
    k.queueStatusWords = false;
    return k;
}

// The base constructor takes the description before this object exists, which is why kindOfJob is
// static.
CloudTunefit::CloudTunefit (Context jobContext, int deviceCount, int positionCount)
    : CloudCalibrationJob (kindOfJob(), std::move (jobContext), deviceCount, positionCount)
{
}
