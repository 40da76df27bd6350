/*
 * Starts a loudspeaker optimisation with a live response graph, either as the local script or as
 * the legacy cloud job. `launch` prepares one completion and one set of run settings, then hands
 * them with the graph to the window class for the chosen mode. The cloud run takes its result
 * names and reader from the local run's settings, so those are filled in before the mode is looked
 * at. `picture` builds the same kind of content around a graph with fixed points, and starts
 * nothing.
 */
#include "OptimizationProgressWindow.h"

#include "CloudOptimisationWindow.h"
#include "LocalOptimisationWindow.h"
#include "acoustic_editor/FrequencyGraphComponent.h"
#include "controller/MainController.h"
#include "optimisation/CloudTunefit.h"
#include "optimisation/OptimiserResultNames.h"
#include "calibration/Calibration.h"

namespace
{
std::shared_ptr<FrequencyGraphComponent> makeGraph()
{
    // Without a unit the graph has its own size (400 x 200).
    auto graph = std::make_shared<FrequencyGraphComponent> (nullptr);
    graph->setVisible (true);
    return graph;
}

// Keeps a picture's graph alive as long as the content that shows it.
class PictureHolder : public juce::Component
{
public:
    // The options take only a raw pointer to the graph, so the shared pointer has to stay here for
    // as long as the content does.
    PictureHolder (std::shared_ptr<FrequencyGraphComponent> g, const juce::String& status) : graph (std::move (g))
    {
        auto options = LocalOptimisationWindow::windowOptions (JobWindow::Bar::busy);
        options.body = graph.get();
        content = JobWindow::picture (options, -1.0, status);
        addAndMakeVisible (*content);
        // Setting the size calls `resized`, which uses `content`, so the content is made first.
        setSize (content->getWidth(), content->getHeight());
    }
    void resized() override { content->setBounds (getLocalBounds()); }

private:
    // Declared before `content` so that it is destroyed after it: the content never outlives the
    // graph it points to.
    std::shared_ptr<FrequencyGraphComponent> graph;
    std::unique_ptr<juce::Component> content;
};
} // namespace

std::unique_ptr<juce::Component> OptimizationProgressWindow::picture (const juce::String& status,
                                                                      const std::vector<myAData>& curve)
{
    auto graph = makeGraph();
    if (! curve.empty())
        graph->addDataPoints (curve);
    return std::make_unique<PictureHolder> (graph, status);
}

JobWindow* OptimizationProgressWindow::launch (CalibrationResultPage* calibratePage, int positionCount, int deviceCount,
                                               int optimiserMode)
{
    auto& controller = *myController;
    auto graph = makeGraph();
    auto options = LocalOptimisationWindow::windowOptions (JobWindow::Bar::busy);

    // Any mode but the legacy cloud one gets the local title and origin. The fourth text setting
    // is left at false, so a refused Save As name ends without applying the results.
    OptimisationCompletion completion (
        controller, *myCalibration, calibratePage,
        { optimiserMode == legacyCloud ? TRANS ("Cloud calibration failed") : TRANS ("Local calibration failed"),
          TRANS ("Progress"), TRANS ("Optimization Aborted!") },
        [origin = optimiserMode == legacyCloud ? CalibrationImport::Origin::cloud : CalibrationImport::Origin::local] (
            Calibration& c) { return c.SetTuneFitValues (origin); });

    LocalOptimisationWindow::Run run;
    run.script = "v_stereo.sh";
    // The device count goes first, the reverse of this method's parameters: 5 positions and 2
    // devices give "2", "5", "&".
    run.arguments = { juce::String (deviceCount), juce::String (positionCount), "&" };
    run.runningStatus = TRANS ("Optimizing...") + " ";
    run.resultNames = [] (RNXSetup& s) { return OptimiserResultNames::tuneFit (s); };
    // The texts are translated here, on the message thread, once.
    run.reader = [c = &controller, calibration = myCalibration, target = juce::Component::SafePointer<FrequencyGraphComponent> (graph.get()),
                  initialising = TRANS ("Initializing optimization algorithm..."),
                  optimizing = TRANS ("Optimizing")] (JobProgress& job) {
        juce::String caption;
        std::vector<myAData> points;
        {
            // The lock covers only the reading; it is released before the status is set and the
            // points are posted.
            std::lock_guard<std::mutex> g (c->controllerMutex);
            points = calibration->readTunefitTxt (nullptr, &caption, true);
        }
        // Until there are points the graph is left as it is and only the status changes.
        if (points.empty())
        {
            job.setStatusMessage (initialising);
            return;
        }
        job.setStatusMessage (optimizing + " " + caption);
        // Components belong to the message thread, so the points are copied into a posted call.
        // The graph may have gone by the time it runs, which is why the safe pointer is tested
        // there and not here.
        juce::MessageManager::callAsync ([target, points] {
            if (auto* g = target.getComponent())
                g->addDataPoints (points);
        });
    };
    if (optimiserMode == legacyCloud)
    {
        CloudOptimisationWindow::Run cloud;
        cloud.makeJob = [deviceCount, positionCount] (CloudCalibrationJob::Context context) {
            return std::make_unique<CloudTunefit> (std::move (context), deviceCount, positionCount);
        };
        cloud.flavour = CloudCalibrationRun::legacy();
        cloud.resultNames = run.resultNames;
        // The folder is captured by value, so the check does not reach back to the controller for
        // it.
        cloud.checkResult = [work = controller.workFolder] (RNXSetup& setup) {
            return CalibrationImport (setup, nullptr, work).checkTuneFitValues().refusal();
        };
        cloud.reader = run.reader;
        return CloudOptimisationWindow::launch (controller, std::move (options), std::move (cloud), std::move (completion),
                                                std::move (graph));
    }
    if (optimiserMode != localOptimiser)
    {
        // No other run is built into this window: it ends at once, with nothing to apply.
        run.script = {};
    }
    return LocalOptimisationWindow::launch (controller, std::move (options), std::move (run), std::move (completion),
                                            std::move (graph));
}
