/*
 * Reports a run's progress from its status document, setting text and bar separately, so the text
 * can change while the bar stays.
 */
#include "TuneFit2Progress.h"

#include "outside/OutsideJson.h"

namespace TuneFit2Progress
{
void report (const juce::File& file, JobProgress& job)
{
    if (! file.existsAsFile())
    {
        job.setStatusMessage (TRANS ("Initializing..."));
        return;
    }
    juce::var json;
    if (OutsideJson::parseFile (file, json).failed() || ! json.isObject())
    {
        job.setStatusMessage ({});
        return;
    }
    const auto status = json["status"];
    job.setStatusMessage (status.getProperty ("description", {}).toString());
    const auto state = status.getProperty ("currentstate", {}).toString();
    const double bars[] = { 0.43, 0.46, 0.50, 0.53, 0.56 };
    // "3" gives index 2 and so 0.50. The length test keeps "10" from passing as "1".
    if (state.length() == 1 && state[0] >= '1' && state[0] <= '5')
        job.setProgress (bars[state[0] - '1']);
}
} // namespace TuneFit2Progress
