/*
 * Checks the two colour palettes against fixed ARGB values, and that choosing a language changes
 * the texts, the window titles and the typeface. The language tests call applyLanguage and read
 * the result back from JUCE's process-wide state: the current LocalisedStrings and the default
 * look. That state outlives a test, so the fixture's TearDown resets it. The last two tests read
 * the text from a live window or alert box instead.
 */
#include "GuiFixture.h"
#include "OpenAlertWindows.h"
#include "calibration/ui/MeasuringWindow.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/JobWindow.h"
#include "ui/Language.h"
#include "ui/VarkeloLookAndFeel.h"

TEST (VarkeloLookAndFeel, BuildsTheDarkAndLightPalettes)
{
    VarkeloLookAndFeel dark (VarkeloLookAndFeel::darkScheme());
    VarkeloLookAndFeel light (VarkeloLookAndFeel::lightScheme());

    struct Case { int id; juce::uint32 dark, light; };
    const Case cases[] {
        { juce::ResizableWindow::backgroundColourId, 0xff3c3c3c, 0xffebebeb },
        { VarkeloLookAndFeel::iconLineColourId, 0xffd7d7d7, 0xff3d3d3d },
        { VarkeloLookAndFeel::iconFillColourId, 0xff3c3c3c, 0xffebebeb },
        { VarkeloLookAndFeel::alertStateColourId, 0xff6e1e00, 0xffc34335 },
        { VarkeloLookAndFeel::activeStateColourId, 0xff145f1e, 0xff62b097 },
        { VarkeloLookAndFeel::cautionStateColourId, 0xffb47814, 0xffec915c },
        { juce::TextButton::buttonColourId, 0xff323232, 0xffc8c8c8 },
        { juce::PopupMenu::backgroundColourId, 0xff323232, 0xffebebeb },
        { juce::Label::textColourId, 0xffd7d7d7, 0xff3c3c3c },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (dark.findColour (c.id).getARGB(), c.dark) << c.id;
        EXPECT_EQ (light.findColour (c.id).getARGB(), c.light) << c.id;
    }

    EXPECT_EQ (light.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::highlightedFill).getARGB(), 0xff62b097u);
    EXPECT_NE (light.findColour (juce::ListBox::backgroundColourId).getARGB(), 0xff323232u) << "not set for light";
    // A stock JUCE look has no entry for this id, and findColour then falls back to black.
    EXPECT_EQ (juce::LookAndFeel_V4().findColour (VarkeloLookAndFeel::iconFillColourId), juce::Colours::black);
}

struct ApplyLanguageTest : GuiFixture
{
    void TearDown() override
    {
        // Null drops the installed table, so TRANS returns its key again and the next test starts
        // with no language.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (juce::Font::getDefaultSansSerifFontName());
        GuiFixture::TearDown();
    }

    static juce::String current()
    {
        auto* m = juce::LocalisedStrings::getCurrentMappings();
        return m != nullptr ? m->getLanguageName() : juce::String ("none");
    }
    static juce::String typeface() { return juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (12.0f))->getName(); }
};

TEST_F (ApplyLanguageTest, InstallsTheChosenTranslationAndItsTypeface)
{
    const auto latin = Language::installedTypeface ("Arial");
    const auto japanese = Language::installedTypeface ("Hiragino Sans W3");

    applyLanguage(); // no setting: English
    EXPECT_EQ (current(), "English");
    EXPECT_EQ (typeface(), latin);

    settings().setValue ("language", "German");
    applyLanguage();
    EXPECT_EQ (current(), "German");
    EXPECT_EQ (TRANS ("Exit"), juce::String ("Beenden"));

    settings().setValue ("language", "german"); // no row: the German table stays
    applyLanguage();
    EXPECT_EQ (current(), "German");
    EXPECT_EQ (typeface(), latin);

    // The argument wins over the setting, which still holds "german" here.
    applyLanguage ("Japanese");
    EXPECT_EQ (current(), "Japanese");
    EXPECT_EQ (typeface(), japanese);

    applyLanguage ("French");
    EXPECT_EQ (current(), "French");
    EXPECT_EQ (typeface(), latin);

    // The name read back comes from the translation table itself, so it can differ from the name
    // asked for.
    applyLanguage ("Portuguese");
    EXPECT_EQ (current(), "Brazilian Portuguese");
}

// The measuring window as the user sees it in another language: its title
// bar reads the translation, however the title was built.
TEST_F (ApplyLanguageTest, TheMeasuringWindowsTitleIsShownInTheLanguageChosen)
{
    applyLanguage ("German");
    const auto waitScale = MeasuringWindow::waitScale;
    MeasuringWindow::waitScale = 1.0;
    // The job does nothing but wait, which keeps the window open until endAll below.
    MeasuringWindow::launch ([] (JobProgress& progress) { progress.wait (kHangLimitMs); }, [] (bool) {});
    auto* window = JobWindow::latest();
    ASSERT_NE (window, nullptr);
    auto* shown = window->contentComponent()->getTopLevelComponent();
    // The title is copied before endAll, since the component behind shown may be gone after it.
    const auto title = shown != nullptr ? shown->getName() : juce::String();
    JobWindow::endAll();
    MeasuringWindow::waitScale = waitScale;
    EXPECT_EQ (title, "Messung");
}

// A message's button in the languages whose word for OK is not "OK": the
// box the user reads shows the word a user there expects.
TEST_F (ApplyLanguageTest, AMessagesOkButtonReadsTheLanguagesOwnWord)
{
    // The words are UTF-8 bytes written as escapes, so they need fromUTF8 below: juce::String's
    // plain char constructor expects ASCII.
    const std::pair<const char*, const char*> cases[] {
        { "Korean", "\xed\x99\x95\xec\x9d\xb8" },
        { "Chinese", "\xe7\xa1\xae\xe5\xae\x9a" },
    };
    for (const auto& [language, word] : cases)
    {
        SCOPED_TRACE (language);
        applyLanguage (language);
        AlertWindowAlerts alerts;
        alerts.showMessage ("Note", "Saved.");
        juce::Component::SafePointer<juce::AlertWindow> box;
        // Messages are dispatched until the box appears. The SafePointer turns null if the box is
        // deleted, where a raw pointer would dangle.
        ASSERT_TRUE (dispatchUntil ([&] { return (box = OpenAlertWindows::titled ("Note")) != nullptr; }));
        juce::StringArray buttons;
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.add (button->getButtonText());
        box->exitModalState (0);
        // Comparing the whole array also proves that the box has exactly one text button.
        EXPECT_EQ (buttons, juce::StringArray (juce::String::fromUTF8 (word)));
        // Both rounds use the title "Note", so the old box must be gone before the next round, or
        // the search could find the one in the previous language.
        ASSERT_TRUE (dispatchUntil ([] { return OpenAlertWindows::titled ("Note") == nullptr; }));
    }
}
