#include "app/AppMenus.h"
#include "CloudGuiFixture.h"
#include "app/ControllerLink.h"
#include "app/MainComponent.h"

#include "cloud/ui/CloudLogin.h"
#include "cloud/ui/CloudPages.h"
#include "cloud/ui/ProductRegistration.h"
#include "HeldLock.h"
#include "Heartbeat.h"
#include "controller/MainController.h"
#include "network/Device.h"

// The login and product-registration pages as components, with a real
// controller on the simulated network and the stand-in cloud server.
namespace
{
using Reply = sim::LocalHttpServer::Reply;

const juce::String kEmail = "jo@example.org";
// The blank and the ampersand would break a form field sent unescaped: the ampersand would end the
// password at "pa ss". The slow-login test reads the field back whole at the server.
const juce::String kPassword = "pa ss&word";
const juce::String kLoginId = "L-77";

// Adds to the cloud fixture the account the server accepts and a record of what the pages ask
// their host to do. The callbacks handed to a page point back into this object, so a page must not
// outlive it.
struct CloudPagesTest : CloudGuiFixture
{
    // Addresses a page asked to open, in order; nothing is really opened.
    std::vector<juce::String> opened;
    int panelsShown = 0;

    // The order matters: the base starts the server and stores its address as the cloud host, the
    // account contract comes next, and only then does the controller start, which may already use
    // both.
    void SetUp() override
    {
        CloudGuiFixture::SetUp();
        server.speakAccountContract (kEmail, kPassword, kLoginId, "Jo");
        startController();
    }

    CloudClient& cloud() { return *myCloud; }

    // The size is part of the contract with the layout test, whose expected positions are worked
    // out from a width of 900 (centre 450) and a height of 586.
    std::unique_ptr<CloudLogin> makeLogin()
    {
        auto page = std::make_unique<CloudLogin> (CloudLogin::Host {
            cloud(), *applicationProperties->getUserSettings(), alerts, [this] { ++panelsShown; },
            [this] (const juce::String& a) { opened.push_back (a); } });
        page->setSize (900, 586);
        return page;
    }

    // A page shown by the real page host is deleted when a login succeeds
    // (back to the main panel): it is watched, never read after it has gone.
    void typeAndLogin (CloudLogin& page, const juce::String& email, const juce::String& password)
    {
        page.emailEditor.setText (email, true);
        page.passwordEditor.setText (password, true);
        // The pointer turns null when the page is deleted, and the wait below tests that before it
        // asks the page anything. After a successful login under the real page host, the caller's
        // reference is dead.
        juce::Component::SafePointer<CloudLogin> watched (&page);
        click (page.loginButton);
        // Alerts pile up over a test, so the second half of the condition holds the wait back only
        // until the first alert; for later logins the end of the busy state decides.
        EXPECT_TRUE (dispatchUntil (
            [&] { return (watched == nullptr || ! watched->isBusy()) && ! alerts.shown().empty(); }))
            << "the login did not end with an alert";
    }

    // Copies only the requests that carry a password, so the reading of the user record that
    // follows a login does not disturb the counts.
    std::vector<sim::LocalHttpServer::Request> loginRequests() const
    {
        std::vector<sim::LocalHttpServer::Request> found;
        for (auto& r : server.requests())
            if (r.path.endsWith ("userlogin.php"))
                found.push_back (r);
        return found;
    }
};
} // namespace

TEST_F (CloudPagesTest, LoginPageLayoutPlaceholdersAndBackground)
{
    auto page = makeLogin();
    EXPECT_EQ (page->loginButton.getButtonText(), "Login");
    EXPECT_EQ (page->cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (page->communityLink.getText(), "https://community.varkelo.com/");
    EXPECT_TRUE (page->keepLoggedInToggle.getToggleState());
    EXPECT_EQ (page->passwordEditor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    // At a width of 900 the field starts at 450 - 181 = 269, and the login button below at 450 +
    // 12 = 462, with its top at 586 - 42 = 544.
    EXPECT_EQ (page->emailEditor.getBounds(), juce::Rectangle<int> (450 - 181, 208, 352, 28));
    EXPECT_EQ (page->loginButton.getBounds(), juce::Rectangle<int> (450 + 12, 586 - 42, 150, 32));
    EXPECT_EQ (page->keepLoggedInToggle.getBounds(), juce::Rectangle<int> (450 + 149, 322, 24, 24));

    // The placeholders show exactly while their editors are empty.
    EXPECT_TRUE (page->emailPlaceholder.isVisible());
    // The editor posts its change notice to the message loop rather than calling listeners at
    // once, so the placeholder is checked only after a dispatch.
    page->emailEditor.setText ("j", true);
    dispatch();
    EXPECT_FALSE (page->emailPlaceholder.isVisible());
    EXPECT_TRUE (page->passwordPlaceholder.isVisible());
    page->emailEditor.setText ("", true);
    dispatch();
    EXPECT_TRUE (page->emailPlaceholder.isVisible());

    // The link opens the community site.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // An event made by hand, given straight to the page: the component named in it tells the page
    // what was clicked. The variable hides the click() helper for the rest of this test.
    const juce::MouseEvent click (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &page->communityLink, &page->communityLink,
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    page->mouseUp (click);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], "https://community.varkelo.com/");
    page->mouseEnter (click);
    EXPECT_TRUE (page->communityLink.getFont().isUnderlined());

    // On screen, the first paint puts the caret into the address field; a
    // click on the password placeholder moves it to the password field.
    page->addToDesktop (0);
    page->setVisible (true);
    page->toFront (true);
    // The window system grants the focus in its own time, so it is waited for; the move between
    // two fields of the same window further down is checked at once.
    EXPECT_TRUE (dispatchUntil ([&] { return page->emailEditor.hasKeyboardFocus (true); }));
    const juce::MouseEvent onPlaceholder (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &page->passwordPlaceholder,
                                          &page->passwordPlaceholder, juce::Time::getCurrentTime(), {},
                                          juce::Time::getCurrentTime(), 1, false);
    page->mouseUp (onPlaceholder);
    EXPECT_TRUE (page->passwordEditor.hasKeyboardFocus (true));
    page->removeFromDesktop();

    // The page paints itself into an image here, so the window it was removed from is no longer
    // needed.
    const auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(),
               page->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).getARGB());
}

TEST_F (CloudPagesTest, EmptyFieldsAreRefusedWithoutARequest)
{
    auto page = makeLogin();
    // Blanks alone count as empty, and each combination has its own message: three blanks with "x"
    // as password complain about the address only.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "", "", "Email Address and Password cannot be empty!" },
        { "   ", "x", "Email Address cannot be empty!" },
        { kEmail.toRawUTF8(), " \t ", "Password cannot be empty!" },
    };
    for (const auto& [email, password, message] : cases)
    {
        page->emailEditor.setText (email, true);
        page->passwordEditor.setText (password, true);
        // The refusal comes within the click itself, so the alert is read with no dispatching in
        // between.
        click (page->loginButton);
        EXPECT_EQ (lastAlert().title, "Error");
        EXPECT_EQ (lastAlert().message, juce::String (message));
        EXPECT_TRUE (lastAlert().warning);
        EXPECT_FALSE (page->isBusy());
    }
    EXPECT_TRUE (loginRequests().empty());
}

// Makes two logins in a row on one page: the first meets a scripted slow reply without a session
// id and fails, the second is answered by the account contract and succeeds.
TEST_F (CloudPagesTest, LoginRunsBesideTheMessageThreadAndLogsTheUserIn)
{
    // A slow service: the page shows progress and the message thread keeps running.
    server.script (sim::LocalHttpServer::servicePath ("Login/ruzidivizarizezu/userlogin.php"),
                   { [] {
                         Reply r;
                         r.delayMs = 600;
                         return r;
                     }() });
    auto page = makeLogin();
    page->emailEditor.setText ("  " + kEmail + " ", true);
    page->passwordEditor.setText (kPassword, true);
    click (page->loginButton);
    // Read before any message is dispatched: the click handler itself must set the busy state, or
    // a second click could start another login.
    EXPECT_TRUE (page->isBusy());
    EXPECT_FALSE (page->loginButton.isEnabled());
    EXPECT_TRUE (page->cancelButton.isEnabled());
    EXPECT_EQ (page->progressLabel.getText(), "Logging in to the Varkelo Cloud...");
    EXPECT_EQ (page->emailEditor.getText(), kEmail) << "trimmed in the editor too";
    // Counts how often the wait looked at the page. Had the click blocked for the 600 ms of the
    // reply, the page would be idle at the first look and the count would stay at 1.
    int turns = 0;
    EXPECT_TRUE (dispatchUntil ([&] { ++turns; return ! page->isBusy(); }));
    EXPECT_GT (turns, 5) << "the message thread ran while the request waited";

    // The scripted slow reply had no session id; then the real login.
    EXPECT_EQ (lastAlert().title, "Login failed");
    EXPECT_EQ (lastAlert().message, "Please check your email address and password and try again.");
    typeAndLogin (*page, kEmail, kPassword);

    EXPECT_EQ (lastAlert().title, "Logged in");
    EXPECT_EQ (lastAlert().message, "You are now logged in to the Varkelo Cloud.");
    EXPECT_FALSE (lastAlert().warning);
    // The failed first login must not have led back to the main panel, so the count is 1 after two
    // logins.
    EXPECT_EQ (panelsShown, 1);
    EXPECT_EQ (settings().getValue ("LoginID"), kLoginId);
    const auto user = cloud().identity();
    EXPECT_TRUE (user.loggedIn);
    EXPECT_EQ (user.userName, "Jo");
    EXPECT_TRUE (cloud().keepLoggedIn.load());

    const auto asked = loginRequests();
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[0].field ("emailAddress"), kEmail) << "sent without the blanks";
    EXPECT_EQ (asked[1].field ("emailAddress"), kEmail);
    EXPECT_EQ (asked[1].field ("password"), kPassword);
    EXPECT_EQ (asked[1].fieldNames(), juce::StringArray ({ "emailAddress", "password" }));
    // The fragment "ss&word" finds the password even where its blank is written differently, as in
    // "pa+ss&word".
    for (const auto& line : logger.lines())
        EXPECT_FALSE (line.contains (kEmail) || line.contains ("ss&word") || line.contains (kLoginId)) << line;
}

TEST_F (CloudPagesTest, LoginWithoutStayingLoggedInIsUndoneAtShutdown)
{
    auto page = makeLogin();
    // No notification is sent, so the page has to read the toggle itself when the login runs.
    page->keepLoggedInToggle.setToggleState (false, juce::dontSendNotification);
    typeAndLogin (*page, kEmail, kPassword);
    ASSERT_EQ (lastAlert().title, "Logged in");
    EXPECT_FALSE (cloud().keepLoggedIn.load());

    // The login id is stored even for a login that is not to be kept; it is the shutdown step that
    // removes it.
    EXPECT_EQ (settings().getValue ("LoginID"), kLoginId);
    ControllerLink::prepareForQuit();   // the shutdown step
    EXPECT_EQ (settings().getValue ("LoginID"), "");
}

TEST_F (CloudPagesTest, StayingLoggedInSurvivesShutdownAndTheNextStart)
{
    auto page = makeLogin();
    typeAndLogin (*page, kEmail, kPassword);
    ASSERT_EQ (lastAlert().title, "Logged in");
    ControllerLink::prepareForQuit();
    EXPECT_EQ (settings().getValue ("LoginID"), kLoginId);

    // The next start reads the identity from the stored login id alone.
    controller->stopControllerThread();
    controller->waitForStartupWork();   // the start-up worker also touches the setup
    // The same controller object is initialized again to play the next start, with the settings
    // the first run left. Its thread and start-up work must have ended first, or the two runs
    // would overlap.
    controller->initialize ("4.2.2");
    controller->waitForStartupWork();
    EXPECT_TRUE (cloud().identity().loggedIn);
    EXPECT_TRUE (cloud().keepLoggedIn.load());
    EXPECT_EQ (loginRequests().size(), 1u) << "no password asked for";
}

// Runs every failure through one page, so each case also shows that the page recovered from the
// one before it. The last part covers a login that is accepted but cannot be completed.
TEST_F (CloudPagesTest, FailedLoginsStayOnThePageWithTheirMessage)
{
    const auto script = sim::LocalHttpServer::servicePath ("Login/ruzidivizarizezu/userlogin.php");
    struct Case
    {
        Reply reply;
        juce::String message;
    };
    // The cases go from an answer without a session id, through a missing token, an unreadable
    // body (an alert with no text) and an HTTP error, to no usable answer at all, which is
    // reported as status code 0.
    const Case cases[] = {
        { { 200, R"({"sessionId":"","user":{}})" }, "Please check your email address and password and try again." },
        { { 200, R"({"sessionId":"s","user":{"loginId":"L","emailAddress":"a"}})" }, "An error occurred: token missing" },
        { { 200, "garbled <html>" }, "" },
        { { 503, "" }, "An error occurred! status code: 503" },
        { { 200, "", 0, true }, "An error occurred! status code: 0\nThe Varkelo Cloud could not be reached. "
                                "Please check the network connection and try again." },
    };
    auto page = makeLogin();
    for (const auto& c : cases)
    {
        server.script (script, { c.reply });
        typeAndLogin (*page, kEmail, kPassword);
        EXPECT_EQ (lastAlert().title, "Login failed") << c.message;
        EXPECT_EQ (lastAlert().message, c.message);
        EXPECT_TRUE (lastAlert().warning);
        EXPECT_TRUE (page->loginButton.isEnabled());
        EXPECT_EQ (page->passwordEditor.getText(), kPassword) << "the typed texts stay for another try";
    }
    EXPECT_EQ (panelsShown, 0);
    EXPECT_EQ (settings().getValue ("LoginID"), "");

    // Accepted, but the user record cannot be read afterwards.
    server.route (sim::LocalHttpServer::servicePath ("Login/checking/getuserlogininfo.php"), Reply { 200, "error" });
    // The scripted replies are used up, so the account contract accepts this login; only the
    // request for the user record gets the unreadable "error".
    typeAndLogin (*page, kEmail, kPassword);
    EXPECT_EQ (lastAlert().message, "There was a problem with login ID!");
    EXPECT_EQ (settings().getValue ("LoginID"), kLoginId) << "written before the record was read";
    EXPECT_FALSE (cloud().identity().loggedIn);
    EXPECT_EQ (panelsShown, 0);
}

// Goes through the real page host and its menu: login, logout, then the registration page while
// the controller's lock is held.
TEST_F (CloudPagesTest, UserMenuLogsInAndOut)
{
    MainComponent host;
    // The global pointer is set to a local object and has to be cleared before that object goes
    // out of scope at the end of the test.
    mainComponent = &host;
    ASSERT_FALSE (cloud().identity().loggedIn);

    host.menuItemSelected (CloudPages::loginOrLogoutItem, AppMenus::user);
    auto* login = dynamic_cast<CloudLogin*> (host.getCurrentPage());
    ASSERT_NE (login, nullptr);
    // The host deletes the page during this call, so `login` must not be used afterwards.
    typeAndLogin (*login, kEmail, kPassword);
    EXPECT_TRUE (host.mainPanelShown()) << "back to the main control panel";
    EXPECT_TRUE (host.menuState().loggedIn);
    EXPECT_EQ (host.menuState().userName, "Jo");

    // The same menu item now logs out, since its effect depends on the current identity; no page
    // is opened for it.
    host.menuItemSelected (CloudPages::loginOrLogoutItem, AppMenus::user);
    EXPECT_EQ (lastAlert().title, "Logged out");
    EXPECT_EQ (lastAlert().message, "You logged out from your Cloud account!");
    EXPECT_EQ (settings().getValue ("LoginID"), "");
    // Without a login the name falls back to the account name the fixture supplies, which arrives
    // a little later.
    EXPECT_TRUE (dispatchUntil ([&] { return cloud().identity().userName == "Jo Doe"; }));
    EXPECT_FALSE (host.menuState().loggedIn);

    {
        // A measurement holds the controller's lock: the page's copy of the
        // units waits for it beside the message thread, the page comes after.
        Heartbeat beat;
        HeldLock measurement (controller->controllerMutex);
        host.menuItemSelected (CloudPages::productRegistrationItem, AppMenus::user);
        // Twenty further beats with the lock still held show that the message thread kept running;
        // only then does the missing page mean that the copy of the units is waiting.
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_EQ (dynamic_cast<ProductRegistration*> (host.getCurrentPage()), nullptr);
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    }
    EXPECT_TRUE (dispatchUntil ([&] { return dynamic_cast<ProductRegistration*> (host.getCurrentPage()) != nullptr; }));
    mainComponent = nullptr;

    // The whole cycle left no secret in the log.
    for (const auto& line : logger.lines())
        for (const auto& secret : { kEmail, kPassword, kLoginId, juce::String ("Jo Doe") })
            EXPECT_FALSE (line.contains (secret)) << line;
}

// Needs no server reply: the page is built directly from made-up units, and its callbacks record
// what it opens.
TEST_F (CloudPagesTest, RegistrationListsPlacedUnitsAndOpensTheirAddress)
{
    std::vector<std::unique_ptr<Device>> owned;
    std::vector<Device*> devices;
    // The last value is the position: 0, 1 and 2 are listed, -1 and -10 are not, which leaves
    // three rows of five units.
    for (const auto& [model, barcode, x] : std::vector<std::tuple<const char*, const char*, int>> {
             { "6240A", "AB0001", 0 }, { "6240A", "AB0002", -1 }, { "3270A", "AB 3/4", 1 },
             { "6251B", "AB0004", 2 }, { "5540A", "AB0005", -10 } })
    {
        // The units are held by pointer, so the plain pointers in `devices` stay valid while
        // `owned` grows; `owned` must outlive their use.
        owned.push_back (std::make_unique<Device>());
        owned.back()->modelString = model;
        owned.back()->barcode = barcode;
        owned.back()->XPos = x;
        devices.push_back (owned.back().get());
    }
    ProductRegistration page ({ ProductRegistration::placedUnits (devices), (int) devices.size(), alerts,
                                [this] { ++panelsShown; }, [this] (const juce::String& a) { opened.push_back (a); } });
    page.setSize (900, 586);

    ASSERT_EQ (page.rows.size(), 3u) << "unplaced and unused units are not listed";
    EXPECT_EQ (page.rows[1]->model.getText(), "3270A");
    EXPECT_EQ (page.rows[1]->serial.getText(), "AB 3/4");
    // Rows are 20 high below a margin of 10, so the third starts at 10 + 2 * 20 = 50.
    EXPECT_EQ (page.rows[2]->model.getBounds(), juce::Rectangle<int> (0, 50, 120, 20));
    EXPECT_EQ (page.rows[2]->serial.getBounds().getX(), 383 / 2 - 45);
    EXPECT_EQ (page.rows[2]->picked.getBounds().getX(), 353);
    // The height follows the count of all five units handed to the page, not the three rows: 20 *
    // 5 + 10 = 110.
    EXPECT_EQ (page.view.getViewedComponent()->getHeight(), 20 * 5 + 10);
    for (auto& row : page.rows)
        EXPECT_TRUE (row->picked.getToggleState());

    page.rows[0]->picked.setToggleState (false, juce::dontSendNotification);
    click (page.registerButton);
    ASSERT_EQ (opened.size(), 1u);
    // The serials of the ticked rows are joined by a colon. The slash inside "AB 3/4" is escaped
    // as %2F, as it would otherwise split the path.
    EXPECT_EQ (opened[0], "https://community.varkelo.com/register-products/AB%203%2F4:AB0004");

    for (auto& row : page.rows)
        row->picked.setToggleState (false, juce::dontSendNotification);
    click (page.registerButton);
    EXPECT_EQ (lastAlert().title, "Attention");
    EXPECT_EQ (lastAlert().message, "Please select at least one product and then press Register!");
    EXPECT_EQ (opened.size(), 1u);

    click (page.cancelButton);
    EXPECT_EQ (panelsShown, 1);

    // With no units and no callbacks, Register must stop at the alert and call neither of them.
    ProductRegistration empty ({ {}, 0, alerts, {}, {} });
    click (empty.registerButton);
    EXPECT_EQ (lastAlert().title, "Attention");
    // The title is the same as that of the earlier alert, so the count of two is what proves that
    // the empty page showed its own.
    EXPECT_EQ (alerts.shown().size(), 2u);
}
