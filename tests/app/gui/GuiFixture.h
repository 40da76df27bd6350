#pragma once

#include "ui/AppGlobals.h"
#include "ui/RNXSettings.h"

#include <gtest/gtest.h>

#include <functional>

// Runs on the message thread of the test binary with a settings file of its
// own in a temporary folder, installed as the application's settings.
struct GuiFixture : ::testing::Test
{
    juce::TemporaryFile folder;

    void SetUp() override
    {
        folder.getFile().createDirectory();
        applicationProperties = new RNXSettings (folder.getFile().getChildFile ("user/RNXv4.cfg"),
                                                 folder.getFile().getChildFile ("common/RNXv4.cfg"));
    }

    void TearDown() override
    {
        delete applicationProperties;
        applicationProperties = nullptr;
        folder.getFile().deleteRecursively();
    }

    juce::PropertySet& settings() { return *applicationProperties->getUserSettings(); }

    static void dispatch (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            dispatch (10);
        }
        return true;
    }
};
