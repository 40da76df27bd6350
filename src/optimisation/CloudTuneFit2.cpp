/*
 * Supplies the TuneFit 2 settings and the two counts to the shared job base class, adding no
 * behaviour of its own.
 */
#include "CloudTuneFit2.h"

// Fields not assigned here, `keepAliveMs` among them, stay as `Kind` initialises them.
CloudCalibrationJob::Kind CloudTuneFit2::kindOfJob()
{
    Kind k;
    k.calType = "TuneFit2";
    k.requestFile = "totunefit.json";
    k.progressFile = "tornx.json";
    k.progressScript = "tornxJSON.php";
    k.durationScript = "DbUpdateTunefitDuration.php";
    k.requestMissingStatus = "ToTunefitMissing";
    k.logName = "CloudTunefit";
    k.osNameAndReport = true;
    k.translateServerTexts = true;
    return k;
}

CloudTuneFit2::CloudTuneFit2 (Context jobContext, int deviceCount, int positionCount)
    : CloudCalibrationJob (kindOfJob(), std::move (jobContext), deviceCount, positionCount)
{
}
