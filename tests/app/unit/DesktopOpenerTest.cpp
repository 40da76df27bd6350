/*
 * Checks that DesktopOpener::open hands its target to the given program untouched, and returns
 * false for an empty target or a missing program.
 */
#include "ui/DesktopOpener.h"

#include <gtest/gtest.h>

TEST (DesktopOpener, PassesTheTargetAsOneArgumentWithoutAShell)
{
    juce::TemporaryFile temp;
    const auto dir = temp.getFile();
    dir.createDirectory();
    const auto record = dir.getChildFile ("args.txt");
    const auto opener = dir.getChildFile ("fake-open");
    opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + "'\n",
                             false, false, "\n");
    opener.setExecutePermission (true);

    const auto marker = dir.getChildFile ("marker");
    // A shell would split this at the space and run touch and id.
    const juce::String target = "/tmp/My Manual.pdf; touch '" + marker.getFullPathName() + "' $(id)";

    EXPECT_TRUE (DesktopOpener::open (target, opener.getFullPathName()));
    // Read as soon as open returns, so the script must have finished by then; "1" is its argument
    // count.
    EXPECT_EQ (record.loadFileAsString(), "1\n" + target + "\n");
    EXPECT_FALSE (marker.exists());

    EXPECT_FALSE (DesktopOpener::open ({}, opener.getFullPathName()));
    EXPECT_FALSE (DesktopOpener::open ("x", dir.getChildFile ("missing").getFullPathName()));
    dir.deleteRecursively();
}
