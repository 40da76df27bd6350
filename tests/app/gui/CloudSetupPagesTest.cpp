#include "app/AppMenus.h"
#include "CloudGuiFixture.h"
#include "DiskWatch.h"
#include "app/MainComponent.h"

#include "cloud/CloudSetupJobs.h"
#include "cloud/ui/CloudLogin.h"
#include "cloud/ui/CloudOpen.h"
#include "controller/SetupOpening.h"
#include "cloud/ui/CloudPages.h"
#include "cloud/ui/CloudProgressWindow.h"
#include "cloud/ui/CloudSupport.h"
#include "cloud/ui/CloudUserSpace.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "controller/NameRules.h"
#include "outside/FolderListing.h"
#include "cloud/CloudClient.h"

// The cloud setup pages, the support page and their progress windows as
// components, with a real controller on the simulated network and the
// stand-in cloud server holding the user's setups.
namespace
{
using Reply = sim::LocalHttpServer::Reply;

const juce::String kEmail = "jo@example.org";
const juce::String kLoginId = "L-77";

juce::MouseEvent mouseOn (juce::Component& c)
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {},
                             juce::Time::getCurrentTime(), 1, false);
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

struct CloudSetupPagesTest : CloudGuiFixture
{
    std::shared_ptr<sim::LocalHttpServer::CloudStore> store;
    int panelsShown = 0;
    juce::File setupFiles;

    // A logged-in user whose setups the server keeps.
    void SetUp() override
    {
        CloudGuiFixture::SetUp();
        server.speakAccountContract (kEmail, "pw", kLoginId, "Jo");
        store = server.speakSetupContract ("17", kLoginId);
        server.route ("/json/", Reply { 200, R"({"status":"success","country":"Finland","city":"Kuopio"})" });
        settings().setValue ("geoLocationHost", server.root());
        settings().setValue ("LoginID", kLoginId);
        startController();
        ASSERT_TRUE (myCloud->identity().loggedIn);
        homeFolders().logFile().create();
        homeFolders().logFile().replaceWithText ("RNX4 starting...\n");
        setupFiles = controller->setupFilesFolder;
    }

    CloudPageHost host()
    {
        return { *controller, *myCloud, alerts, [this] { ++panelsShown; },
                 [this] (const juce::String& path, std::function<void (bool)> read) {
                     SetupOpening::open (*controller, path,
                                         [read] (const MainController::SetupOpen&, bool loaded) { read (loaded); });
                 } };
    }

    // The setup saved in "Setup Files" with a file in its data folder, made current.
    juce::File makeCurrentSetup (const juce::String& name)
    {
        const auto file = FolderListing::childFile (setupFiles, name + ".kvo");
        EXPECT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        setupFiles.getChildFile ("_" + name + "/Group 1/tunefit.txt").create();
        setupFiles.getChildFile ("_" + name + "/Group 1/tunefit.txt").replaceWithText ("[Level_dB] -2.0\n");
        return file;
    }

    // The cloud copy of a setup, made by packing it as the save does.
    void storeSetup (const juce::String& name)
    {
        const auto previous = controller->currentSetupPath;
        makeCurrentSetup (name);
        EXPECT_EQ (CloudSetupJobs (*controller, *myCloud).save ({}), "success") << name;
        controller->currentSetupPath = previous;
    }

    size_t storedCount() const
    {
        std::lock_guard<std::mutex> g (store->lock);
        return store->setups.size();
    }

    // Waits for the progress window to end and for the alert it leads to.
    bool waitForTransfer (size_t alertsBefore)
    {
        return dispatchUntil ([&] { return CloudProgressWindow::latest() == nullptr && alerts.shown().size() > alertsBefore; },
                              15000);
    }
};
} // namespace

TEST_F (CloudSetupPagesTest, OpenPageListsPicksAndOpensTheSetupByteForByte)
{
    for (const auto* name : { "Alpha", "Home", "Studio" })
        storeSetup (name);
    const auto home = setupFiles.getChildFile ("Home.kvo");
    const auto original = bytesOf (home);
    home.replaceWithText ("changed locally");
    setupFiles.getChildFile ("_Home/extra.txt").replaceWithText ("x");

    CloudOpen page (host());
    page.setSize (900, 586);
    EXPECT_TRUE (page.slots.isLoading());
    ASSERT_TRUE (dispatchUntil ([&] { return ! page.slots.isLoading(); }));
    EXPECT_EQ (page.titleLabel.getText(), "Select one setup from the Cloud and then press Open");
    EXPECT_EQ (page.slots.names[1].getText(), "Home.kvo");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (page.slots.toggles[i].isVisible() && page.slots.separators[i].isVisible());
    EXPECT_EQ (page.slots.names[2].getBounds(), juce::Rectangle<int> (450 - 178, 183, 325, 24));
    EXPECT_EQ (page.openButton.getBounds(), juce::Rectangle<int> (450 + 18, 586 - 36, 150, 32));

    click (page.openButton);
    EXPECT_EQ (lastAlert().message, "Please select a setup from the Cloud, then press Open.");

    page.slots.mouseUp (mouseOn (page.slots.names[0]));
    page.slots.mouseUp (mouseOn (page.slots.names[1]));
    EXPECT_FALSE (page.slots.toggles[0].getToggleState()) << "one radio group";
    EXPECT_TRUE (page.slots.toggles[1].getToggleState());

    const auto before = alerts.shown().size();
    // The download is held at the service, so the window is seen while the
    // transfer is under way however quick it would be.
    server.holdAnswersTo (sim::LocalHttpServer::servicePath ("BackupService/setupDownload.php"));
    click (page.openButton);
    ASSERT_TRUE (dispatchUntil ([&] { return CloudProgressWindow::latest() != nullptr || alerts.shown().size() > before; }));
    auto* window = CloudProgressWindow::latest();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->title(), "Open from Cloud");
    EXPECT_FALSE (window->hasCancel());
    server.letAnswersGo();
    ASSERT_TRUE (waitForTransfer (before));
    EXPECT_EQ (lastAlert().message, "Setup file downloaded from Varkelo Cloud.");
    EXPECT_FALSE (lastAlert().warning);
    EXPECT_EQ (panelsShown, 1);
    EXPECT_EQ (controller->currentSetupPath, home.getFullPathName());
    EXPECT_EQ (bytesOf (home), original);
    EXPECT_FALSE (setupFiles.getChildFile ("_Home/extra.txt").exists());
    EXPECT_FALSE (setupFiles.getChildFile ("Home.zip").exists());
    EXPECT_EQ (server.requests().back().field ("setup_name"), "Home");

    const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(),
               page.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).getARGB());
}

// One limit for a setup's name wherever it goes: a setup saved to the cloud
// under a name of maxSetupNameBytes opens from it again (the open page once
// took only names of group-name length), and a setup opened from a file of a
// longer name is told the limit at Save to Cloud, before anything is asked
// of the service.
TEST_F (CloudSetupPagesTest, ASetupNameOfTheLimitGoesToTheCloudAndBackAndALongerOneIsToldTheLimit)
{
    const auto longest = juce::String::repeatedString ("n", maxSetupNameBytes);
    storeSetup (longest);
    const auto file = setupFiles.getChildFile (longest + ".kvo");
    ASSERT_TRUE (file.deleteFile());

    CloudOpen page (host());
    ASSERT_TRUE (dispatchUntil ([&] { return ! page.slots.isLoading(); }));
    ASSERT_EQ (page.slots.names[0].getText(), longest + ".kvo");
    page.slots.mouseUp (mouseOn (page.slots.names[0]));
    const auto before = alerts.shown().size();
    click (page.openButton);
    ASSERT_TRUE (waitForTransfer (before));
    EXPECT_EQ (lastAlert().message, "Setup file downloaded from Varkelo Cloud.");
    EXPECT_TRUE (file.existsAsFile());

    MainComponent mainHost;
    mainComponent = &mainHost;
    makeCurrentSetup (longest + "n");
    server.clearRequests();
    mainHost.menuItemSelected (CloudPages::saveToCloudItem, AppMenus::file);
    EXPECT_EQ (lastAlert().title, "Save to Cloud Error");
    EXPECT_EQ (lastAlert().message, "This setup cannot be saved to the Cloud under its name. Save it under a shorter name first.\n"
                                        + setupNameTooLongText());
    dispatch (100);
    EXPECT_TRUE (server.requests().empty()) << "nothing asked of the service";
    EXPECT_EQ (storedCount(), 1u);
    mainComponent = nullptr;
}

// A setup named "~a" goes to the cloud and opens from it as "~a.kvo" in
// "Setup Files": the name is no home folder, and the open says it was read.
TEST_F (CloudSetupPagesTest, ASetupNameBeginningWithATildeOpensFromTheCloudInSetupFiles)
{
    storeSetup ("~a");
    const auto file = FolderListing::childFile (setupFiles, "~a.kvo");
    const auto original = bytesOf (file);
    ASSERT_TRUE (file.deleteFile());
    CloudOpen page (host());
    ASSERT_TRUE (dispatchUntil ([&] { return ! page.slots.isLoading(); }));
    ASSERT_EQ (page.slots.names[0].getText(), "~a.kvo");
    page.slots.mouseUp (mouseOn (page.slots.names[0]));
    const auto before = alerts.shown().size();
    click (page.openButton);
    ASSERT_TRUE (waitForTransfer (before));
    EXPECT_EQ (lastAlert().message, "Setup file downloaded from Varkelo Cloud.");
    EXPECT_EQ (controller->currentSetupPath, file.getFullPathName());
    EXPECT_EQ (bytesOf (file), original);
    EXPECT_TRUE (setupFiles.getChildFile ("_~a/Group 1/tunefit.txt").existsAsFile());
}

// A setup named with a separate accent (U and a combining diaeresis) is
// listed composed, and asked of the cloud and opened by the name the cloud
// gave, byte for byte.
TEST_F (CloudSetupPagesTest, ANameWithASeparateAccentIsListedComposedAndOpenedByItsBytes)
{
    const juce::String written = juce::CharPointer_UTF8 ("U\xcc\x88" "bung"), shown = juce::CharPointer_UTF8 ("\xc3\x9c" "bung");
    storeSetup (written);
    const auto file = FolderListing::childFile (setupFiles, written + ".kvo");
    ASSERT_TRUE (file.deleteFile());
    CloudOpen page (host());
    ASSERT_TRUE (dispatchUntil ([&] { return ! page.slots.isLoading(); }));
    ASSERT_EQ (page.slots.names[0].getText(), shown + ".kvo");
    page.slots.mouseUp (mouseOn (page.slots.names[0]));
    const auto before = alerts.shown().size();
    click (page.openButton);
    ASSERT_TRUE (waitForTransfer (before));
    EXPECT_EQ (lastAlert().message, "Setup file downloaded from Varkelo Cloud.");
    EXPECT_EQ (server.requests().back().field ("setup_name").toStdString(), written.toStdString());
    EXPECT_EQ (controller->currentSetupPath.toStdString(), file.getFullPathName().toStdString());
    EXPECT_TRUE (file.existsAsFile());
}

// An open still on its way when its controller goes (a test ending, the
// program quitting) never runs its follow-up on a controller made after it,
// even one at the same address.
TEST_F (CloudSetupPagesTest, AnOpensFollowUpNeverReachesALaterController)
{
    const auto file = makeCurrentSetup ("Home");
    bool followed = false;
    SetupOpening::open (*controller, file.getFullPathName(),
                        [&followed] (const MainController::SetupOpen&, bool) { followed = true; });
    const auto* first = controller.get();
    sandbox.end();   // the read runs as the task thread ends; its follow-up waits in the message queue
    startController();
    const bool sameAddress = controller.get() == first;
    ASSERT_TRUE (deliverPosted());
    EXPECT_FALSE (followed) << "the first controller's open went on with the second";
    // The case this is for: a follow-up that compared addresses would take the
    // later controller for the first. Another address proves nothing of it.
    if (! sameAddress)
        GTEST_SKIP() << "the allocator gave the later controller another address";
}

TEST_F (CloudSetupPagesTest, OpenFailuresKeepThePageAndTheLocalFiles)
{
    storeSetup ("Home");
    const auto before = bytesOf (setupFiles.getChildFile ("Home.kvo"));
    CloudOpen page (host());
    ASSERT_TRUE (dispatchUntil ([&] { return ! page.slots.isLoading(); }));
    EXPECT_FALSE (page.slots.toggles[1].isVisible());
    EXPECT_FALSE (page.slots.separators[1].isVisible());
    page.slots.toggles[0].setToggleState (true, juce::dontSendNotification);

    const auto download = sim::LocalHttpServer::servicePath ("BackupService/setupDownload.php");
    const std::pair<Reply, const char*> cases[] = {
        { Reply { 500, "<html>Server error</html>" }, "Could not download the setup file from Cloud!" },
        { Reply { 200, "PK not really a zip" }, "Could not extract setup.zip downloaded from Cloud!" },
    };
    for (const auto& [reply, message] : cases)
    {
        server.script (download, { reply });
        const auto count = alerts.shown().size();
        click (page.openButton);
        ASSERT_TRUE (waitForTransfer (count));
        EXPECT_EQ (lastAlert().title, "Open from Cloud error");
        EXPECT_EQ (lastAlert().message, juce::String (message));
        EXPECT_EQ (bytesOf (setupFiles.getChildFile ("Home.kvo")), before);
    }

    // An archive with a setup file that cannot be read is never reported as opened.
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream ("not a setup", 11, true), 0, "Home.kvo", juce::Time (2024, 0, 1, 0, 0));
    juce::MemoryOutputStream zip;
    builder.writeToStream (zip, nullptr);
    {
        std::lock_guard<std::mutex> g (store->lock);
        store->setups["Home"] = zip.getMemoryBlock();
    }
    const auto count = alerts.shown().size();
    click (page.openButton);
    ASSERT_TRUE (waitForTransfer (count));
    for (size_t i = count; i < alerts.shown().size(); ++i)
        EXPECT_NE (alerts.at (i).message, "Setup file downloaded from Varkelo Cloud.");
    EXPECT_EQ (lastAlert().message, "The setup file downloaded from the Cloud could not be read.");
    EXPECT_EQ (panelsShown, 0);
}

TEST_F (CloudSetupPagesTest, ReplacePageCopiesDeletesAndUploads)
{
    for (const auto* name : { "A", "B", "C" })
        storeSetup (name);
    setupFiles.getChildFile ("B.kvo").deleteFile();
    setupFiles.getChildFile ("_B").deleteRecursively();
    makeCurrentSetup ("Mine");

    CloudUserSpace page (host());
    page.setSize (900, 586);
    ASSERT_TRUE (dispatchUntil ([&] { return ! page.slots.isLoading(); }));
    EXPECT_EQ (page.copyLabel.getText(), "Copy selected setup to local computer before replacing.");
    EXPECT_FALSE (page.copyToggle.getToggleState());
    EXPECT_EQ (page.replaceButton.getBounds(), juce::Rectangle<int> (450 + 26, 586 - 44, 150, 32));

    click (page.replaceButton);
    EXPECT_EQ (lastAlert().message, "Please select one setup to replace.");
    EXPECT_EQ (storedCount(), 3u);

    page.slots.mouseUp (mouseOn (page.slots.names[1]));
    page.copyToggle.setToggleState (true, juce::dontSendNotification);
    const auto before = alerts.shown().size();
    server.holdAnswersTo (sim::LocalHttpServer::servicePath ("BackupService/setupUpload.php"));
    click (page.replaceButton);
    ASSERT_TRUE (dispatchUntil ([&] { return CloudProgressWindow::latest() != nullptr || alerts.shown().size() > before; }));
    ASSERT_NE (CloudProgressWindow::latest(), nullptr);
    EXPECT_EQ (CloudProgressWindow::latest()->title(), "Setup Replace");
    server.letAnswersGo();
    ASSERT_TRUE (waitForTransfer (before));
    EXPECT_EQ (lastAlert().message, "Setup file saved to the Varkelo Cloud.");
    EXPECT_EQ (panelsShown, 1);
    EXPECT_TRUE (setupFiles.getChildFile ("B.kvo").existsAsFile());
    EXPECT_TRUE (setupFiles.getChildFile ("_B/Group 1/tunefit.txt").existsAsFile());
    EXPECT_FALSE (setupFiles.getChildFile ("B.zip").exists());
    EXPECT_FALSE (setupFiles.getChildFile ("setup.zip").exists());
    {
        std::lock_guard<std::mutex> g (store->lock);
        EXPECT_EQ (store->setups.count ("B"), 0u);
        EXPECT_EQ (store->setups.count ("Mine"), 1u);
    }
    EXPECT_TRUE (controller->currentSetupPath.endsWith ("Mine.kvo")) << "the copy is not opened";

    // The current setup's own name is refused for the copy before anything is sent.
    CloudUserSpace again (host());
    ASSERT_TRUE (dispatchUntil ([&] { return ! again.slots.isLoading(); }));
    int mine = -1;
    for (int i = 0; i < 3; ++i)
        if (again.slots.names[i].getText() == "Mine.kvo")
            mine = i;
    ASSERT_GE (mine, 0);
    again.slots.toggles[mine].setToggleState (true, juce::dontSendNotification);
    again.copyToggle.setToggleState (true, juce::dontSendNotification);
    server.clearRequests();
    click (again.replaceButton);
    EXPECT_EQ (lastAlert().title, "Action Required");
    EXPECT_TRUE (lastAlert().warning);
    EXPECT_EQ (CloudProgressWindow::latest(), nullptr);
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (CloudSetupPagesTest, SupportPageCountsPicksAndSends)
{
    makeCurrentSetup ("Studio");
    CloudSupport page (host());
    page.setSize (900, 586);
    EXPECT_TRUE (page.attachSetupToggle.getToggleState());
    EXPECT_EQ (page.counterLabel.getText(), "0/1000");
    EXPECT_TRUE (page.placeholderLabel.isVisible());
    EXPECT_FALSE (page.removeImageButton.isVisible());
    EXPECT_EQ (page.descriptionEditor.getBounds(), juce::Rectangle<int> (450 - 246, 141, 504, juce::roundToInt (586 * 0.6183)));
    EXPECT_EQ (page.sendButton.getBounds(), juce::Rectangle<int> (450 + 110, 586 - 40, 150, 32));
    EXPECT_EQ (page.attachSetupToggle.getName(), "new toggle button");

    page.descriptionEditor.setText ("   \n\t ", true);
    dispatch();
    EXPECT_FALSE (page.placeholderLabel.isVisible());
    click (page.sendButton);
    EXPECT_EQ (lastAlert().title, "Error");
    EXPECT_EQ (page.descriptionEditor.getText(), "");
    EXPECT_TRUE (page.placeholderLabel.isVisible());

    // The editor takes 1000 characters at most.
    page.descriptionEditor.setText (juce::String::repeatedString ("a", 999), true);
    dispatch();
    page.descriptionEditor.moveCaretToEnd();
    page.descriptionEditor.insertTextAtCaret ("bc");
    dispatch();
    EXPECT_EQ (page.descriptionEditor.getTotalNumChars(), 1000);
    EXPECT_EQ (page.counterLabel.getText(), "1000/1000");

    // Pictures, as the chooser's answer gives them to the page, in the
    // program's turn: the picture is read beside the message thread (its
    // disk may not answer; the watch fails a read here). One byte over the
    // limit is refused, the limit itself taken.
    const auto pick = [] (CloudSupport& on, const juce::File& file) {
        const DiskWatch::Turn programsTurn;
        on.imagePicked (file);
    };
    const auto large = setupFiles.getParentDirectory().getChildFile ("large.jpg");
    large.replaceWithData (juce::HeapBlock<char> (15728641, true), 15728641);
    pick (page, large);
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (lastAlert().title, "Image Size Error");
    EXPECT_FALSE (page.hasImage());
    EXPECT_EQ (page.getImagePath(), large.getFullPathName());
    large.replaceWithData (juce::HeapBlock<char> (15728640, true), 15728640);
    pick (page, large);
    ASSERT_TRUE (settleTasks());
    EXPECT_TRUE (page.hasImage());
    EXPECT_TRUE (page.removeImageButton.isVisible());
    // Grown past the limit after the pick: Send refuses it, checked beside
    // the message thread (the picture's disk may not answer), and nothing
    // goes out.
    large.replaceWithData (juce::HeapBlock<char> (15728641, true), 15728641);
    server.clearRequests();
    const auto beforeGrown = alerts.shown().size();
    click (page.sendButton);
    ASSERT_TRUE (waitForTransfer (beforeGrown));
    EXPECT_EQ (lastAlert().title, "Image Size Error");
    EXPECT_TRUE (server.requests().empty());
    EXPECT_TRUE (page.hasImage()) << "the page stays as it was for another picture";
    click (page.removeImageButton);
    EXPECT_FALSE (page.hasImage());

    juce::Image picture (juce::Image::RGB, 40, 40, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    const auto png = setupFiles.getParentDirectory().getChildFile ("room.png");
    {
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
    // Only the latest pick counts: a refused one read before it tells nothing.
    large.replaceWithData (juce::HeapBlock<char> (15728641, true), 15728641);
    const auto alertsBefore = alerts.shown().size();
    pick (page, large);
    pick (page, png);
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (alerts.shown().size(), alertsBefore) << "an older pick's refusal was told";
    EXPECT_EQ (page.getImagePath(), png.getFullPathName());
    EXPECT_TRUE (page.hasImage());
    // A page gone before its read ends takes nothing.
    {
        auto gone = std::make_unique<CloudSupport> (host());
        pick (*gone, png);
        gone.reset();
        ASSERT_TRUE (settleTasks());
    }
    const auto shot = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    const auto centre = shot.getPixelAt (page.imageArea.getBounds().getCentreX(), page.imageArea.getBounds().getCentreY());
    EXPECT_EQ (centre, juce::Colours::red) << "the picked picture is drawn over the frame";

    page.descriptionEditor.setText ("  It hums.  ", true);
    const auto before = alerts.shown().size();
    server.holdAnswersTo (sim::LocalHttpServer::servicePath ("SupportService/attachmentUpload.php"));
    click (page.sendButton);
    EXPECT_EQ (page.getAttachMode(), "AttachSetupAndImage");
    ASSERT_TRUE (dispatchUntil ([&] { return CloudProgressWindow::latest() != nullptr || alerts.shown().size() > before; }));
    auto* window = CloudProgressWindow::latest();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->title(), "Get Support");
    EXPECT_TRUE (window->hasCancel());
    EXPECT_FALSE (window->hasBar());
    server.letAnswersGo();
    ASSERT_TRUE (waitForTransfer (before));
    EXPECT_EQ (lastAlert().title, "Support Request Sent");
    EXPECT_EQ (lastAlert().message, "Varkelo support team will contact you through this email address:\r\n" + kEmail);
    EXPECT_EQ (panelsShown, 1);
    std::lock_guard<std::mutex> g (store->lock);
    ASSERT_EQ (store->supportRequests.size(), 1u);
    EXPECT_EQ (store->supportRequests[0].field ("message"), "It hums.");
    EXPECT_EQ (store->supportRequests[0].field ("user_location"), "Finland/Kuopio");
    EXPECT_EQ (store->attachments[0].parts().back().data, bytesOf (png));
}

TEST_F (CloudSetupPagesTest, CancelStopsTheSupportTransferWithoutARequest)
{
    makeCurrentSetup ("Studio");
    // The service takes its time over the attachment: longer than the test waits.
    server.route (sim::LocalHttpServer::servicePath ("SupportService/attachmentUpload.php"),
                  Reply { 200, "FileUploaded", 30000 });
    CloudSupport page (host());
    page.descriptionEditor.setText ("It hums.", true);
    click (page.sendButton);
    auto* window = CloudProgressWindow::latest();
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return window->statusText() == "Uploading attachment(s) to Varkelo Cloud..."; }));
    ASSERT_TRUE (dispatchUntil ([&] { return ! server.requests().empty() && server.requests().back().path.endsWith ("attachmentUpload.php"); }));
    dispatch (100);   // the attachment is with the service, which has not answered yet
    window->cancel();
    EXPECT_EQ (window->statusText(), "Cancelling...");
    auto* content = window->contentComponent();
    const auto shot = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shot.getPixelAt (2, 2).getARGB(),
               content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).getARGB());
    // Cancel returned at once with the window still up: the message thread
    // keeps running while the worker ends on its own.
    EXPECT_EQ (CloudProgressWindow::latest(), window);
    ASSERT_TRUE (dispatchUntil ([&] { return CloudProgressWindow::latest() == nullptr; }, 15000));
    dispatch (100);
    std::lock_guard<std::mutex> g (store->lock);
    EXPECT_TRUE (store->supportRequests.empty()) << "the request itself never went out";
    EXPECT_TRUE (alerts.shown().empty());
    EXPECT_FALSE (setupFiles.getChildFile ("setup.zip").exists());
    EXPECT_EQ (panelsShown, 0);
}

// Open from Cloud over a setup read only in part, which is never written over
// a file: the user is told why and the list comes, as File > Open goes on.
TEST_F (CloudSetupPagesTest, OpenFromCloudOverASetupReadInPartTellsWhyAndLists)
{
    MainComponent host;
    mainComponent = &host;
    // A setup in the cloud, and a current setup with its file.
    storeSetup ("X");
    makeCurrentSetup ("Studio");
    const auto file = setupFiles.getChildFile ("part.kvo");
    // A file that ends inside the group presets it announces.
    file.replaceWithText ("Magic: RNX4_v2\r\nDevices: 0\r\nGroups: 2\r\nActive_Group: 1\r\nHeader_End: \r\n");
    controller->files().ReadSetup (file.getFullPathName());
    ASSERT_TRUE (controller->isSetupSaveBlocked());
    const auto count = alerts.shown().size();
    host.menuItemSelected (CloudPages::openFromCloudItem, AppMenus::file);
    ASSERT_TRUE (dispatchUntil ([&] {
        auto* page = dynamic_cast<CloudOpen*> (host.getCurrentPage());
        return page != nullptr && ! page->slots.isLoading();
    }));
    ASSERT_GT (alerts.shown().size(), count);
    EXPECT_EQ (alerts.shown()[count].title, "Setup not saved");
}

TEST_F (CloudSetupPagesTest, FileAndUserMenusReachThePages)
{
    MainComponent host;
    mainComponent = &host;

    // Nothing in the cloud yet.
    host.menuItemSelected (CloudPages::openFromCloudItem, AppMenus::file);
    ASSERT_TRUE (dispatchUntil ([&] { return ! alerts.shown().empty(); }));
    EXPECT_EQ (lastAlert().title, "Cloud space is empty");
    EXPECT_FALSE (lastAlert().warning);

    // Room for one more: the current setup is uploaded.
    makeCurrentSetup ("Studio");
    auto count = alerts.shown().size();
    host.menuItemSelected (CloudPages::saveToCloudItem, AppMenus::file);
    ASSERT_TRUE (dispatchUntil ([&] { return CloudProgressWindow::latest() != nullptr || alerts.shown().size() > count; }));
    ASSERT_TRUE (waitForTransfer (count));
    EXPECT_EQ (lastAlert().message, "Setup file saved to Varkelo Cloud.");
    EXPECT_EQ (storedCount(), 1u);

    // Each page reads its list beside the message thread: the reading ends
    // before the page is left, or its request would reach the server later.
    host.menuItemSelected (CloudPages::openFromCloudItem, AppMenus::file);
    ASSERT_TRUE (dispatchUntil ([&] {
        auto* page = dynamic_cast<CloudOpen*> (host.getCurrentPage());
        return page != nullptr && ! page->slots.isLoading();
    }));

    // Full: the replace page.
    storeSetup ("X");
    storeSetup ("Y");
    host.menuItemSelected (CloudPages::saveToCloudItem, AppMenus::file);
    ASSERT_TRUE (dispatchUntil ([&] {
        auto* page = dynamic_cast<CloudUserSpace*> (host.getCurrentPage());
        return page != nullptr && ! page->slots.isLoading();
    }));

    host.menuItemSelected (CloudPages::supportItem, AppMenus::user);
    EXPECT_NE (dynamic_cast<CloudSupport*> (host.getCurrentPage()), nullptr);

    // Logged out: the warning and the login page, and nothing is asked of the service.
    settings().setValue ("LoginID", "");
    myCloud->initializeUserInfo();
    server.clearRequests();
    for (const auto id : { CloudPages::openFromCloudItem, CloudPages::saveToCloudItem })
    {
        const auto told = alerts.shown().size();
        host.menuItemSelected (id, AppMenus::file);
        // The open asks once the setup in place has been written beside.
        ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > told; }));
        EXPECT_EQ (lastAlert().title, "Action Required");
        EXPECT_EQ (lastAlert().message, "Please log in to the Varkelo Cloud and try again!");
        EXPECT_NE (dynamic_cast<CloudLogin*> (host.getCurrentPage()), nullptr);
    }
    dispatch (100);
    for (const auto& r : server.requests())
        ADD_FAILURE() << "asked of the service: " << r.method << " " << r.path << "?" << r.query << " " << r.body;
    mainComponent = nullptr;
}

// Open from Cloud writes the setup in place when the setup picked from its
// list opens, as File > Open does; a write the disk refuses (its folder gone)
// is asked about ("Setup not saved") before anything is left: Cancel stays
// on the setup (the cloud's page stays), "Open without saving" opens the
// setup picked.
TEST_F (CloudSetupPagesTest, AFailedSaveOfTheSetupLeftByTheOpenFromTheCloudIsAskedAbout)
{
    MainComponent host;
    mainComponent = &host;
    storeSetup ("Studio");
    const auto studio = setupFiles.getChildFile ("Studio.kvo");
    for (const auto answer : { ScriptedAlerts::Answer::cancel, ScriptedAlerts::Answer::no })
    {
        const bool opens = answer == ScriptedAlerts::Answer::no;
        SCOPED_TRACE (opens ? "Open without saving" : "Cancel");
        const auto gone = folder.getFile().getChildFile ("home/gone");
        ASSERT_TRUE (gone.createDirectory());
        const auto room = gone.getChildFile ("room.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (room.getFullPathName(), false));
        ASSERT_TRUE (gone.deleteRecursively());
        alerts.answers = { answer };
        host.showMainPanel (false);   // the cloud's page a Cancel left goes

        host.menuItemSelected (CloudPages::openFromCloudItem, AppMenus::file);
        CloudOpen* listed = nullptr;
        ASSERT_TRUE (dispatchUntil ([&] {
            listed = dynamic_cast<CloudOpen*> (host.getCurrentPage());
            return listed != nullptr && ! listed->slots.isLoading();
        }));
        ASSERT_EQ (listed->slots.names[0].getText(), "Studio.kvo");
        listed->slots.mouseUp (mouseOn (listed->slots.names[0]));
        const auto told = alerts.shown().size();
        click (listed->openButton);
        ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > told; }, 15000)) << "the failed save was not asked about";
        const auto question = alerts.shown()[told];
        EXPECT_EQ (question.title, "Setup not saved");
        EXPECT_TRUE (question.warning);
        EXPECT_TRUE (question.message.contains (gone.getFullPathName())) << question.message;
        EXPECT_TRUE (question.message.endsWith ("or open without saving it?")) << question.message;
        if (opens)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == studio.getFullPathName(); }, 15000));
        }
        else
        {
            dispatch (200);
            EXPECT_EQ (controller->currentSetupPath, room.getFullPathName()) << "the setup not saved was left";
            EXPECT_NE (dynamic_cast<CloudOpen*> (host.getCurrentPage()), nullptr) << "the cloud's page went";
        }
        EXPECT_FALSE (room.exists());
    }
    dispatch (100);
    mainComponent = nullptr;
}
