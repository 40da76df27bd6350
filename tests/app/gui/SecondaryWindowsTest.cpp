/*
 * Opens secondary windows and a dialog on the desktop and checks where they sit, when they are
 * shared and how they go. What openInNewWindow shows is read back from the `windows` list, whose
 * entries turn null when their window is deleted. A content that says it shows the same as an open
 * one adds no entry. Teardown closes the secondary windows first, then the main window they were
 * placed from, then the base fixture.
 */
#include "app/DURe4Zododovuded.h"
#include "GuiFixture.h"
#include "ui/WindowWrapper.h"

namespace
{
// A content of which one window per key may be open.
struct Keyed : juce::Component, SingleWindowContent
{
    // The destructor writes through `deletedFlag`, so a flag passed here must outlive the
    // component; null means nobody is told.
    explicit Keyed (int k, bool* deletedFlag = nullptr) : key (k), deleted (deletedFlag) {}
    ~Keyed() override { if (deleted != nullptr) *deleted = true; }
    bool showsSameAs (const juce::Component& other) const override
    {
        // A content of another type makes the cast null and so counts as different.
        auto* o = dynamic_cast<const Keyed*> (&other);
        return o != nullptr && o->key == key;
    }
    int key;
    bool* deleted;
};

struct SecondaryWindowsTest : GuiFixture
{
    std::unique_ptr<DURe4Zododovuded::MainWindow> mainWindow;

    void TearDown() override
    {
        closeAllSecondaryWindows();
        mainWindow.reset();
        GuiFixture::TearDown();
    }

    // The main window as the window new ones are placed from: active or not,
    // it is the only candidate.
    juce::Component* showMainWindow (juce::Rectangle<int> bounds)
    {
        mainWindow = std::make_unique<DURe4Zododovuded::MainWindow> ("main");
        mainWindow->setBounds (bounds);
        dispatch();
        return placementAnchorWindow();
    }
};
} // namespace

TEST_F (SecondaryWindowsTest, AnEqualContentBringsItsWindowForwardInsteadOfASecondOne)
{
    openInNewWindow (new Keyed (1), "Editor A", 900, 600);
    ASSERT_EQ (windows.size(), 1);
    auto* first = dynamic_cast<WindowWrapper*> (windows[0].getComponent());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Editor A");
    EXPECT_EQ (first->getWidth(), 900);
    EXPECT_EQ (first->getHeight(), 600);

    bool deleted = false;
    // The call may delete its argument, so the test keeps no pointer to it and learns of the
    // deletion through the flag.
    openInNewWindow (new Keyed (1, &deleted), "Editor A again", 900, 600);
    EXPECT_EQ (windows.size(), 1);
    EXPECT_TRUE (deleted) << "the new content is not shown and is deleted";

    openInNewWindow (new Keyed (2), "Editor B", 900, 600);
    openInNewWindow (new juce::Component(), "Plain", 400, 300);
    openInNewWindow (new juce::Component(), "Plain", 400, 300);
    // One window for key 1, one for key 2 and two plain ones make 4.
    EXPECT_EQ (windows.size(), 4) << "contents without an identity always get a window";
}

TEST_F (SecondaryWindowsTest, ANewWindowSitsBesideTheActiveOrMainWindow)
{
    EXPECT_EQ (placementAnchorWindow(), nullptr);
    auto* a = showMainWindow ({ 200, 150, 900, 650 });
    ASSERT_EQ (a, mainWindow.get());

    openInNewWindow (new juce::Component(), "Test controls", 400, 300);
    ASSERT_EQ (windows.size(), 1);
    // The main window's corner (200, 150) moved by 20 each way gives (220, 170); the size is the
    // one asked for.
    EXPECT_EQ (windows[0]->getBounds(), juce::Rectangle<int> (220, 170, 400, 300));
}

TEST_F (SecondaryWindowsTest, AClosedWindowLeavesANullEntryThatClosingAllSkips)
{
    openInNewWindow (new Keyed (1), "One", 300, 200);
    openInNewWindow (new Keyed (2), "Two", 300, 200);
    ASSERT_EQ (windows.size(), 2);

    dynamic_cast<WindowWrapper*> (windows[0].getComponent())->closeButtonPressed();
    // Closing one window does not shrink the list, so code walking it must expect null entries.
    EXPECT_EQ (windows.size(), 2);
    EXPECT_EQ (windows[0].getComponent(), nullptr);

    // Closing all empties the list, so a pointer of the test's own has to show that the window
    // itself was deleted.
    juce::Component::SafePointer<juce::Component> second (windows[1]);
    closeAllSecondaryWindows();
    EXPECT_TRUE (windows.isEmpty());
    EXPECT_EQ (second.getComponent(), nullptr);

    // An equal content can open again after its window closed.
    openInNewWindow (new Keyed (1), "One", 300, 200);
    EXPECT_EQ (windows.size(), 1);
}

TEST_F (SecondaryWindowsTest, ADialogCoversTheWindowItWasOpenedFromAndEscapeClosesIt)
{
    auto* from = showMainWindow ({ 100, 80, 900, 650 });
    ASSERT_EQ (from, mainWindow.get());

    juce::Component::SafePointer<juce::Component> content (new juce::Component());
    openDialogWindow (content.getComponent(), "About", 484, 438);

    juce::DialogWindow* dialog = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            dialog = d;
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "About");
    // The dialog takes the main window's bounds, not the 484 by 438 passed in.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (100, 80, 900, 650));
    EXPECT_EQ (content->getWidth(), 900) << "laid out to the window it covers";
    EXPECT_TRUE (dialog->isCurrentlyModal());

    // The virtual call through the base class still reaches the dialog's own key handling; the
    // content's deletion is then waited for, as it may come with a later message.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (dispatchUntil ([&] { return content.getComponent() == nullptr; }));
}
