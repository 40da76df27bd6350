#pragma once

#include "../SimControllerFixture.h"
#include "app/ShellSecondaryWindows.h"
#include "ui/WindowWrapper.h"
#include "controller/MainController.h"
#include "device_panels/PanelWorker.h"
#include "network/Device.h"
#include "network/DeviceModel.h"


// A started controller on the simulated network with every family's
// decoders; units are added by the test and found through the poll.
struct InfoPanelsFixture : SimControllerFixture
{
    ShellSecondaryWindows shellWindows;

    void SetUp() override
    {
        SimControllerFixture::SetUp();
        installEveryFamily();
    }

    // Starts the controller; every unit added so far is found.
    void start()
    {
        startController (shellWindows);
        for (auto* u : network.units())
            ASSERT_TRUE (dispatchUntil ([this, u] { return device (u->id) != nullptr; }, 10000)) << u->model;
        ASSERT_TRUE (dispatchUntil ([this] { return controller->adapter->online.load(); }, 10000));
    }

    void TearDown() override
    {
        closeAllSecondaryWindows();
        SimControllerFixture::TearDown();
    }

    Device* device (uint32_t id, const juce::String& model = {})
    {
        // The list is a copy taken under the lock; the unit's fields are
        // the controller thread's too, read under it.
        for (auto* d : controller->getDevices())
            if (underLock ([&] { return d->deviceId == id && d->initialised && d->rid != 0 && (model.isEmpty() || d->modelString == model); }))
                return d;
        return nullptr;
    }

    // Waits until the worker has run what was posted.
    static bool settle (PanelWorker& w)
    {
        dispatch (10);
        return dispatchUntil ([&w] { return w.idle(); });
    }

    // A click as the user makes it, handled at once (triggerClick waits for
    // the message loop): a radio toggle goes on, any other toggle flips.
    static void click (juce::Button& b)
    {
        b.setToggleState (b.getRadioGroupId() != 0 ? true : ! b.getToggleState(), juce::sendNotificationSync);
    }

    static juce::CallOutBox* openBox()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                if (box->isVisible())
                    return box;
        return nullptr;
    }

    template <typename T>
    static T* contentOf (juce::Component* parent)
    {
        if (parent == nullptr)
            return nullptr;
        for (auto* c : parent->getChildren())
            if (auto* t = dynamic_cast<T*> (c))
                return t;
        return nullptr;
    }

    template <typename T>
    static T* openWindowContent()
    {
        for (auto& w : ::windows)
            if (auto* wrapper = dynamic_cast<WindowWrapper*> (w.getComponent()))
                if (auto* t = dynamic_cast<T*> (wrapper->getContentComponent()))
                    return t;
        return nullptr;
    }
};
