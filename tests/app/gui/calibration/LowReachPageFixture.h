#pragma once

#include "TuneFitPageFixture.h"

#include "SimWooferExtension.h"
#include "calibration/ui/WeCalComponent.h"
#include "models/gen2/WooferExtensionGen2.h"
#include "network/DeviceModel.h"
#include "optimisation/ui/CalibrationResultPage.h"

// The calibration room with a woofer extension: two monitors of the model a
// woofer system pairs with and the woofer extension, the woofer extension
// paired with the left monitor; the woofer-system page on the test host and
// its hand-over to the optimisation recorded.
struct LowReachPageFixture : TuneFitPageFixture
{
    static constexpr uint32_t kWoofer = 0x400004;

    struct WooferHandOver
    {
        int mode = -1, recordings = 0;
        bool local = false;
        bool gainsHeld = true;   // a woofer extension still held its measurement gains
    };
    std::vector<WooferHandOver> wooferHandOvers;
    int previousPagesMade = 0;

    LowReachPageFixture() { roomUnits = { { kLeft, "6251B" }, { kRight, "6251B" }, { kWoofer, "R550A" } }; }

    WeCalComponent* lowReach() const { return dynamic_cast<WeCalComponent*> (host->page.get()); }

    void SetUp() override
    {
        TuneFitPageFixture::SetUp();
        sim::installWooferExtension (network);
        auto record = [this] (bool local) {
            return [this, local] (CalibrationResultPage&, int mode, int recordings) {
                wooferHandOvers.push_back ({ mode, recordings, local, anyGainsHeld() });
            };
        };
        WizardRoute::makers().wooferSystemLocal = record (true);
        WizardRoute::makers().wooferSystemCloud = record (false);
        WizardRoute::makers().tuneFitPage = [this] {
            ++previousPagesMade;
            auto* p = new juce::Component();
            p->setComponentID ("TuneFit");
            return p;
        };
    }

    void TearDown() override
    {
        TuneFitPageFixture::TearDown();   // the route restored
    }

    bool anyGainsHeld()
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        for (auto& d : controller->setup->devices)
            if (auto* w = dynamic_cast<WooferExtensionGen2*> (d->model))
                if (w->holdsMeasurementGains())
                    return true;
        return false;
    }

    void pair (uint32_t woofer, const juce::String& monitorSerial)
    {
        auto* w = unit (woofer);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        w->model->setSubwooferPhaseWith (monitorSerial, false);
    }

    void startLowReachRoom (bool withFile = true)
    {
        startCalibrationRoom (withFile);
        if (HasFatalFailure())
            return;
        pair (kWoofer, juce::String (kLeft));
    }

    void showLowReach()
    {
        host->showPage (new WeCalComponent());
        lowReach()->setSize (1000, 640);
        waitForTasks();
    }

    // The active group: read or written under the controller's lock.
    GroupModel& group() { return *controller->setup->activeGroup(); }

    // Presses Start Calibration and waits until its checks have ended.
    void startLowReach()
    {
        click (lowReach()->startButton);
        ASSERT_TRUE (dispatchUntil ([&] { return lowReach() == nullptr || ! lowReach()->isChecking(); }, 15000));
        dispatch (20);
    }
};
