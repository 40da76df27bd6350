/*
 * Checks the about dialog and the help page as live JUCE components whose ways out are replaced:
 * version requests go to a fake HTTP client, while the product link, video lookup and failure
 * messages go to lambdas. Answers and button clicks take effect when messages are delivered, so a
 * test acts, dispatches and then looks at the public members. Requests run beside the message
 * thread and have to end before the locals their handler refers to go away. The last two tests
 * compare the dialog's lines with the splash picture they lie on.
 */
#include "GuiFixture.h"

#include "BinaryData.h"
#include "FakeHttpClient.h"
#include "app/HelpComponent.h"
#include "app/RNXAbout.h"
#include "XInput.h"

#include <atomic>

namespace
{
// Ends in a slash because the expected request address is this string with the script's name put
// straight after it.
const juce::String root = "https://cloud.example.org/VarkeloCloud/CloudServices/1.2/CloudTunefit/";

struct AboutTest : GuiFixture
{
    // Replaced by a new client for each row of the version test, so that requests() counts that
    // row alone.
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();

    void TearDown() override
    {
        // Wait first, then dispatch: a request that ends here may still post its answer, which is
        // then delivered before the base fixture is torn down.
        UpdateCheck::waitForRunning (3000);
        dispatch();
        GuiFixture::TearDown();
    }

    // Answers one request after another from the list ("" = no connection).
    void answer (std::vector<juce::String> replies)
    {
        // Shared so that copies of the handler go on counting together, and atomic because
        // requests run off the message thread.
        auto next = std::make_shared<std::atomic<size_t>> (0);
        http->handler = [replies, next] (const juce::String&) {
            const auto i = (*next)++;
            // Requests past the end of the list get no connection either: after answer ({ "4.2.3"
            // }) the first request reads 4.2.3, a second one the default HttpResponse.
            const auto r = i < replies.size() ? replies[i] : juce::String();
            return r.isEmpty() ? HttpResponse {} : HttpResponse { true, 200, r };
        };
    }
};
} // namespace

TEST_F (AboutTest, TheVersionLineTakesTheUpdateAnswerWhenItComes)
{
    struct Row { std::vector<juce::String> replies; const char* remark; size_t requests; };
    // The reply 4.2.3 settles the matter with a single request. In the other rows the service is
    // asked twice: 4.2.2 both times gives up to date, while 4.1.9 then 4.3 ends as no connection,
    // just like two empty or unreadable replies.
    const Row rows[] {
        { { "4.2.3" }, "(Update available)", 1 },
        { { "4.2.2", "4.2.2" }, "(Up-to-date)", 2 },
        { { "4.1.9", "4.3" }, "(No cloud connection)", 2 },    // the service changed between the questions
        { { "", "" }, "(No cloud connection)", 2 },
        { { "<html>error</html>", "oops" }, "(No cloud connection)", 2 },
    };
    for (const auto& row : rows)
    {
        http = std::make_shared<FakeHttpClient>();
        answer (row.replies);
        RNXAbout about (http, root);
        // Ends the whole test when no answer comes, since the text checked next would still lack
        // its remark.
        ASSERT_TRUE (dispatchUntil ([&] { return about.answered; }));
        EXPECT_EQ (about.version.getText(), "RNX Version: " RNX_VERSION_TEXT " " + juce::String (row.remark));
        EXPECT_EQ (http->requests().size(), row.requests) << row.remark;
        for (auto& r : http->requests())
            EXPECT_EQ (r, root + "getnewestrnx4version.php");
    }
}

TEST_F (AboutTest, TheDialogIsBuiltAtOnceWhileTheServiceIsSlow)
{
    // Atomic because the handler polls it on the request's thread while the test sets it on this
    // one.
    std::atomic<bool> release { false };
    http->handler = [&] (const juce::String&) {
        while (! release)
            juce::Thread::sleep (2);
        return HttpResponse { true, 200, "4.2.3" };
    };
    {
        // The enclosing block destroys the dialog while its request is still held in the handler.
        RNXAbout about (http, root);
        EXPECT_EQ (about.getWidth(), 484);
        EXPECT_EQ (about.getHeight(), 438);
        EXPECT_EQ (about.title.getText(), "Varkelo RNX");
        EXPECT_EQ (about.version.getText(), "RNX Version: " RNX_VERSION_TEXT);
        EXPECT_EQ (about.link.getText(), "www.varkelo.com/rnx");
        // Gives an answer that came too early the time to show before the check.
        dispatch (50);
        EXPECT_FALSE (about.answered);
    }
    // Closed before the answer: the answer finds nobody and is dropped.
    release = true;
    // The handler refers to the local flag, so the request has to end before this body returns;
    // the wait in TearDown would come too late. The dispatch after it delivers whatever was
    // posted, with the dialog already gone.
    EXPECT_TRUE (UpdateCheck::waitForRunning (3000));
    dispatch (50);
}

TEST_F (AboutTest, OnlyAClickOnTheLinkOpensTheProductPage)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    answer ({ "4.2.3" });
    RNXAbout about (http, root);
    juce::StringArray opened;
    // Records the address instead of opening a browser.
    about.openLink = [&] (const juce::String& address) { opened.add (address); return true; };
    about.setTopLeftPosition (50, 50);
    // Clicks sent through the X server need a real window on the screen.
    about.addToDesktop (0);
    about.setVisible (true);
    ASSERT_TRUE (dispatchUntil ([&] { return about.isShowing() && about.answered; }));
    dispatch (100);

    // A click through the X server arrives when it arrives: its release
    // reaching the window is waited for.
    struct Releases : juce::MouseListener
    {
        int count = 0;
        void mouseUp (const juce::MouseEvent&) override { ++count; }
    } releases;
    // With true the listener also hears the dialog's children, so a release over one of the lines
    // is counted.
    about.addMouseListener (&releases, true);
    auto clickOn = [&] (juce::Component& c) {
        // Taken before the click, so the wait ends at this click's release and not at one counted
        // earlier.
        const int before = releases.count;
        const auto p = c.getScreenBounds().getCentre();
        XInput::click (p.x, p.y);
        EXPECT_TRUE (dispatchUntil ([&] { return releases.count > before; }));
        EXPECT_TRUE (deliverPosted());   // what the release posted
    };
    // The two plain lines go first, while the list is still empty, so an address opened by either
    // would show.
    clickOn (about.title);
    clickOn (about.version);
    EXPECT_TRUE (opened.isEmpty());
    clickOn (about.link);
    EXPECT_EQ (opened, juce::StringArray (RNXAbout::kProductPage));
    // The click left the pointer on the link, hence the hover look; the next click on the title
    // moves it off again.
    EXPECT_TRUE (about.link.getFont().isUnderlined()) << "the pointer is over the link";
    EXPECT_EQ (about.link.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    clickOn (about.title);
    EXPECT_FALSE (about.link.getFont().isUnderlined());
    EXPECT_EQ (opened.size(), 1);
    // The listener is declared after the dialog and so destroyed before it; the dialog must not
    // keep a pointer to it.
    about.removeMouseListener (&releases);

    // White title text over the picture.
    const auto image = about.createComponentSnapshot (about.title.getBounds());
    // Counts pure white only, so blended edge pixels of the letters are left out; the low bar of
    // 20 does not depend on their exact shape.
    int white = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            white += image.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;
    EXPECT_GT (white, 20);
}

//==============================================================================
namespace
{
struct HelpTest : GuiFixture
{
    juce::StringArray failures;

    std::unique_ptr<HelpComponent> makePage (const juce::File& videos)
    {
        // The failure lambda captures the fixture, so a page must not outlive its test; the lookup
        // holds its own copy of the folder.
        auto page = std::make_unique<HelpComponent>();
        page->videoFile = [videos] (const juce::String& name) { return videos.getChildFile (name); };
        page->showFailure = [this] (const juce::String& title, const juce::String& message) {
            failures.add (title + "|" + message);
        };
        return page;
    }

    static int videoAreas (juce::Component& page)
    {
        int n = 0;
        // Looks at direct children, where an area left over from an earlier choice would be
        // counted beside the new one.
        for (auto* c : page.getChildren())
            n += dynamic_cast<HelpVideoArea*> (c) != nullptr ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (HelpTest, TopicButtonsPlayTheirVideoInOneArea)
{
    const auto videos = folder.getFile().getChildFile ("videos");
    videos.createDirectory();
    // Plain text under the expected names: the test needs the files to exist, not to hold a
    // playable video.
    videos.getChildFile (HelpComponent::kGroupVideo).replaceWithText ("not really a video");
    videos.getChildFile (HelpComponent::kLayoutVideo).replaceWithText ("not really a video");
    auto page = makePage (videos);
    EXPECT_EQ (page->getWidth(), 800);
    EXPECT_EQ (page->getHeight(), 600);
    EXPECT_EQ (page->getVideo(), nullptr);

    // triggerClick only posts the click. Both are handled in the dispatch below, so the second
    // finds the area of the first already there.
    page->groupButton.triggerClick();
    page->groupButton.triggerClick();
    dispatch();
    EXPECT_EQ (videoAreas (*page), 1) << "a topic chosen again replaces the area";
    ASSERT_NE (page->getVideo(), nullptr);
    EXPECT_TRUE (page->getVideo()->isPlaying());
    EXPECT_EQ (page->getVideo()->getFile().getFileName(), "RNXv4 Group.wmv");
    EXPECT_EQ (page->getVideo()->getBounds(), juce::Rectangle<int> (200, 104, 528, 360));

    page->layoutButton.triggerClick();
    dispatch();
    EXPECT_EQ (videoAreas (*page), 1);
    EXPECT_EQ (page->getVideo()->getFile().getFileName(), "RNXv4 Layout.wmv");

    // The close button is among them: its click must leave the video alone as well.
    for (auto* b : { &page->closeButton, &page->placementButton, &page->cablingButton, &page->tuneFitButton,
                     &page->subAlignButton, &page->lowReachButton })
        b->triggerClick();
    dispatch();
    EXPECT_EQ (page->getVideo()->getFile().getFileName(), "RNXv4 Layout.wmv") << "the other topics change nothing";
    EXPECT_TRUE (failures.isEmpty());
}

TEST_F (HelpTest, AMissingVideoIsReportedAndTheAreaStaysEmpty)
{
    // This folder is not created, so the lookup gives a path with no file behind it.
    auto page = makePage (folder.getFile().getChildFile ("nowhere"));
    page->layoutButton.triggerClick();
    dispatch();
    ASSERT_EQ (failures.size(), 1);
    EXPECT_TRUE (failures[0].startsWith ("Couldn't load the file!|The file was not found: "));
    EXPECT_TRUE (failures[0].endsWith ("nowhere/RNXv4 Layout.wmv"));
    // A failed load still leaves an area on the page, one that isn't playing.
    ASSERT_NE (page->getVideo(), nullptr);
    EXPECT_FALSE (page->getVideo()->isPlaying());
}

TEST_F (HelpTest, ButtonsFollowTheBottomEdgeAndTheVideoKeepsItsPlace)
{
    auto page = makePage (folder.getFile());
    page->resized();
    // At 800 by 600 this is 5 from the right (800 - 645 - 150) and 56 from the bottom (600 - 512 -
    // 32). At 1000 by 700 the same margins give 845 and 612, as checked below.
    EXPECT_EQ (page->closeButton.getBounds(), juce::Rectangle<int> (645, 512, 150, 32));
    EXPECT_EQ (page->text.getBounds(), juce::Rectangle<int> (184, 32, 640, 72));
    EXPECT_EQ (page->placementButton.getPosition(), juce::Point<int> (0, 32));
    EXPECT_EQ (page->cablingButton.getPosition(), juce::Point<int> (0, 88));
    EXPECT_EQ (page->subAlignButton.getPosition(), juce::Point<int> (0, 344));
    EXPECT_EQ (page->lowReachButton.getPosition(), juce::Point<int> (0, 408));

    page->groupButton.triggerClick();
    dispatch();
    ASSERT_NE (page->getVideo(), nullptr);
    page->setSize (1000, 700);
    EXPECT_EQ (page->closeButton.getPosition(), juce::Point<int> (845, 612));
    EXPECT_EQ (page->layoutButton.getPosition(), juce::Point<int> (200, 276));
    EXPECT_EQ (page->getVideo()->getBounds(), juce::Rectangle<int> (200, 104, 528, 360));
}

// The dialog takes the size of the window it lies over: the version lines
// keep their place under the centred logo at any size.
TEST_F (AboutTest, TheLinesStayUnderTheLogoAtTheWindowsSize)
{
    answer ({ "4.2.3" });
    RNXAbout about (http, root);
    const auto logo = juce::Drawable::createFromImageData (BinaryData::splash_png, BinaryData::splash_pngSize);
    ASSERT_NE (logo, nullptr);
    const auto logoBounds = logo->getDrawableBounds();
    // Distance of a line from the top edge of the vertically centred logo. From a height of 650 to
    // one of 800 that edge moves down by 75, so a line that keeps its place has to move by 75 too.
    auto fromLogoTop = [&] (juce::Component& line) {
        const float top = std::round ((about.getHeight() - logoBounds.getHeight()) / 2.0f);
        return line.getY() - (int) top;
    };
    about.setSize (RNXAbout::kDesignWidth, RNXAbout::kDesignHeight);
    const int title = fromLogoTop (about.title), version = fromLogoTop (about.version), link = fromLogoTop (about.link);
    // 650 is even and 439 odd, so with a logo of whole height one of them leaves a half pixel; the
    // tolerance of 1 allows for its rounding.
    for (auto [w, h] : { std::pair { 900, 650 }, { 1280, 800 }, { 600, 439 } })
    {
        about.setSize (w, h);
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        EXPECT_NEAR (fromLogoTop (about.title), title, 1);
        EXPECT_NEAR (fromLogoTop (about.version), version, 1);
        EXPECT_NEAR (fromLogoTop (about.link), link, 1);
        EXPECT_EQ (about.version.getWidth(), w);
    }
}

// The three lines lie on the picture's plain background: no part of the
// frame, the triangle or the big product name under any of them.
TEST_F (AboutTest, TheLinesLieOnThePicturesPlainBackground)
{
    answer ({ "4.2.3" });
    RNXAbout about (http, root);
    about.setSize (RNXAbout::kDesignWidth, RNXAbout::kDesignHeight);
    const auto picture = juce::ImageCache::getFromMemory (BinaryData::splash_png, BinaryData::splash_pngSize);
    ASSERT_TRUE (picture.isValid());
    // Turns a y of the dialog into a row of the centred picture: with 20 free above it, y 120 is
    // row 100.
    const int top = (int) std::round ((about.getHeight() - picture.getHeight()) / 2.0f);
    const int left = (int) std::round ((about.getWidth() - picture.getWidth()) / 2.0f);
    for (auto* line : { &about.title, &about.version, &about.link })
    {
        SCOPED_TRACE (line->getText());
        for (int y = line->getY(); y < line->getBottom(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                // Rows outside the picture read as transparent black, which neither condition
                // below matches.
                const auto c = picture.getPixelAt (x, y - top);
                // Blue 200 over red 100 differs by 100 and counts as logo. White differs by 0 and
                // is caught by its red of 255 instead.
                const bool logoBlue = c.getBlue() - c.getRed() > 60;
                const bool lettering = c.getRed() > 150;
                if (logoBlue || lettering)
                {
                    ADD_FAILURE() << "picture drawn at " << (x + left) << "," << y << " under the line";
                    // One hit is enough; going on would report each covered pixel.
                    return;
                }
            }
    }
}
