#include "GuiFixture.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/Language.h"
#include "ui/LineBreaks.h"
#include "ui/VarkeloLookAndFeel.h"

#include <map>
#include <vector>

// Texts without spaces (Japanese, Chinese) laid out by the framework, which
// breaks lines only at spaces: the alerts and labels end their lines where
// the language allows.
namespace
{
struct LineBreaksTest : GuiFixture
{
    void SetUp() override
    {
        GuiFixture::SetUp();
        applyLanguage ("Japanese");
    }

    void TearDown() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (juce::Font::getDefaultSansSerifFontName());
        GuiFixture::TearDown();
    }

    static const juce::String& pairsTitle()
    {
        static const juce::String t = "Select the subwoofer and monitor pair(s)";
        return t;
    }
    static const juce::String& pairsMessage()
    {
        static const juce::String t = "Please select the subwoofer and monitor pair(s) by first clicking the subwoofer icon, then clicking the monitor icon that is used to calibrate the subwoofer phase.Then click the Calibrate button again.";
        return t;
    }
    static const juce::String& startMessage()
    {
        static const juce::String t = "System will sweep through all monitors. Place your microphone to the Primary listening position at ear height and make sure room is quiet when measuring.";
        return t;
    }
};

juce::String withoutBreaks (const juce::String& s) { return s.removeCharacters (" \n"); }
} // namespace

TEST_F (LineBreaksTest, LinesEndWhereTheLanguageAllowsWithinTheWidth)
{
    const juce::Font font (15.0f);
    const juce::String closing = juce::CharPointer_UTF8 ("\xe3\x80\x81\xe3\x80\x82\xe3\x83\xbc\xe3\x80\x8d\xef\xbc\x89\xe3\x81\xa3\xe3\x83\x83");   // 、。ー」）っッ
    const juce::String opening = juce::CharPointer_UTF8 ("\xe3\x80\x8c\xef\xbc\x88");                                                             // 「（
    for (const auto* english : { "Please select the woofer extenxsion and monitor pair(s) by clicking first the woofer extension icon and then click the monitor icon that used to calibrate the woofer system. Then click the Calibrate button again.",
                                 "Click 'Start Calibration' button and follow instructions.",
                                 "Uploading measurement data to the Varkelo Cloud...", pairsMessage().toRawUTF8(),
                                 startMessage().toRawUTF8(),
                                 // Names of menus and buttons in 「」 and remarks in （）.
                                 "Set system level to preset level. A new preset level value can be set by first adjusting the system level at the desired level and then click the Set Current Level to Preset -menu from the Group Preset : Set Preset Levels -menu.",
                                 "Firmware update available. Right click the icon in the main page, select Show Info in the menu and press Update button to update the firmware.",
                                 "Bypass of the system acoustic calibration settings. Not calibrated -status means that the group has not been calibrated.",
                                 "Standard loudness SPL level (calibration from the Group Preset : Standard Loudness SPL Calibration -menu)" })
    {
        const auto text = TRANS (english);
        ASSERT_NE (text, juce::String (english)) << "no Japanese text";
        for (float width = 90.0f; width < 520.0f; width += 43.0f)
        {
            SCOPED_TRACE (english + juce::String (" at ") + juce::String (width));
            const auto out = LineBreaks::fitted (text, font, width);
            EXPECT_EQ (withoutBreaks (out), withoutBreaks (text)) << "nothing lost, nothing added";
            const auto lines = juce::StringArray::fromLines (out);
            EXPECT_GT (lines.size(), font.getStringWidthFloat (text) > width ? 1 : 0);
            for (const auto& line : lines)
            {
                EXPECT_LE (font.getStringWidthFloat (line.trimEnd()), width) << line;
                EXPECT_FALSE (closing.containsChar (line[0])) << "a line starts with a closing mark: " << line;
                EXPECT_FALSE (opening.containsChar (line.getLastCharacter())) << "a line ends with an opening mark: " << line;
            }
        }
    }

    // Spaced words are the framework's to break, and a word that cannot
    // break stays whole.
    applyLanguage ("English");
    for (const auto* text : { "System will sweep through all monitors.", "Calibrating, please wait...",
                              "Supercalibrationwordwithoutanybreak" })
        EXPECT_EQ (LineBreaks::fitted (text, font, 60.0f), juce::String (text));
}

// The alerts as the user meets them in Japanese: the text in lines the alert
// holds (not one line cut at the alert's edge) and the alert on the screen.
TEST_F (LineBreaksTest, ALongJapaneseAlertFitsOnTheScreen)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;
    for (const auto& [title, message] : { std::make_pair (pairsTitle(), pairsMessage()),
                                          std::make_pair (juce::String ("Start LowReach"), startMessage()) })
    {
        SCOPED_TRACE (title);
        AlertWindowAlerts().showMessage (TRANS (title), TRANS (message));
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (dispatchUntil ([&] {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && alert == nullptr; ++i)
                alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i));
            return alert != nullptr && alert->isShowing();
        }));
        const auto bounds = alert->getScreenBounds();
        alert->exitModalState (0);
        ASSERT_TRUE (dispatchUntil ([] {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
                    return false;
            return true;
        }));
        EXPECT_TRUE (screen.contains (bounds)) << bounds.toString() << " on " << screen.toString();
        // The framework holds an alert to 70 % of the screen and cuts what
        // its text needs beyond that.
        EXPECT_LT (bounds.getWidth(), (int) (0.7f * (float) screen.getWidth())) << "the text was cut at the alert's edge";
    }
}

// On a small screen the framework's 70 % is narrower than the width it would
// give the text: the lines must leave room for the alert's icon and edges
// within it, or the alert is held to the 70 % and cuts them. The alert is
// laid out in a parent of the screen's width, as on such a screen.
TEST_F (LineBreaksTest, ALongJapaneseAlertFitsOnASmallScreen)
{
    for (const int width : { 640, 800 })
        for (const auto& [title, message] : { std::make_pair (pairsTitle(), pairsMessage()),
                                              std::make_pair (juce::String ("Start LowReach"), startMessage()) })
        {
            SCOPED_TRACE (title + " on " + juce::String (width) + " px");
            juce::Component screen;
            screen.setSize (width, 600);
            juce::AlertWindow alert (TRANS (title), AlertWindowAlerts::fitted (TRANS (title), TRANS (message), width),
                                     juce::MessageBoxIconType::InfoIcon);
            screen.addChildComponent (alert);
            alert.addButton (TRANS ("OK"), 1);   // lays the alert out again, in its parent
            EXPECT_LT (alert.getWidth(), (int) (0.7f * (float) width)) << "the text was cut at the alert's edge";
            screen.removeChildComponent (&alert);
        }
}

// Korean is written in words with spaces between them: its lines end only at
// the spaces, never between two syllables of a word. Chinese and Japanese,
// written without spaces, still end theirs between two characters.
TEST_F (LineBreaksTest, KoreanBreaksOnlyAtSpacesChineseAndJapaneseBetweenCharacters)
{
    const juce::String quit = "A data folder is still being copied. Quit when the copy has ended?";
    const juce::String firmware = "A firmware update is running. Quitting now stops it, and the unit may be left without a working program. Quit anyway?";
    struct Case
    {
        const char* language;
        juce::String english;
        bool onlyAtSpaces;
    };
    const Case cases[] = {
        { "Korean", quit, true },
        { "Korean", firmware, true },
        { "Chinese", quit, false },
        { "Japanese", quit, false },
    };
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (juce::Font::getDefaultSansSerifFontName());
    for (const auto& c : cases)
    {
        applyLanguage (c.language);
        const auto text = TRANS (c.english);
        ASSERT_NE (text, c.english) << "no " << c.language << " text";
        const juce::Font font (15.0f);
        for (float width = 60.0f; width < 400.0f; width += 37.0f)
        {
            SCOPED_TRACE (juce::String (c.language) + ": " + c.english + " at " + juce::String (width));
            const auto out = LineBreaks::fitted (text, font, width);
            EXPECT_EQ (withoutBreaks (out), withoutBreaks (text)) << "nothing lost, nothing added";
            if (c.onlyAtSpaces)
            {
                EXPECT_EQ (out, text) << "the framework breaks it at its spaces";
            }
            else if (font.getStringWidthFloat (text) > width)
            {
                EXPECT_TRUE (out.containsChar ('\n'));
            }
        }
        // The quit question as its alert lays it out, on a small and a
        // large screen: each line break stands where a space stood.
        for (const int screenWidth : { 640, 1280 })
        {
            const auto laidOut = AlertWindowAlerts::fitted (TRANS ("Copy in progress"), text, screenWidth);
            if (c.onlyAtSpaces)
            {
                EXPECT_EQ (laidOut.replace ("\n", " "), text) << c.language << " on " << screenWidth;
            }
        }
    }
}

// A path or a name longer than a line in an alert: the alert (the framework
// breaks its lines only at spaces) would be as wide as the path, held to
// 70 % of the screen, and cut it there. Its lines end within the box, after
// a separator where the path has one, anywhere where it has none.
TEST_F (LineBreaksTest, ALongPathInAnAlertIsWrappedWithinTheBox)
{
    applyLanguage ("English");
    VarkeloLookAndFeel look (VarkeloLookAndFeel::darkScheme());
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    const auto font = look.getAlertWindowMessageFont();

    juce::String path = "/home/engineer";
    for (int i = 0; path.length() < 400; ++i)
        path << "/Studio_" << i << "_Mastering_Room_Calibration";
    path << "/Control room.kvo";
    juce::String name;
    while (name.length() < 300)
        name << "Mastering_Room_Calibration_";
    // A name written with separate accents, shown composed.
    const juce::String decomposed = juce::CharPointer_UTF8 ("/media/u\xcc\x88" "bung/S\xcc\x8c" "tudio/");
    const juce::String composed = juce::CharPointer_UTF8 ("/media/\xc3\xbc" "bung/\xc5\xa0" "tudio/");
    struct Case
    {
        juce::String message, shown;
        bool atSeparators;
    };
    const Case cases[] = {
        { "The setup could not be written:\n" + path, "The setup could not be written:\n" + path, true },
        { "This file cannot be read: " + path + " (no access)", "This file cannot be read: " + path + " (no access)", true },
        { "No such setup: " + name, "No such setup: " + name, false },
        { "Could not write " + decomposed + path, "Could not write " + composed + path, true },
    };

    const auto linesFit = [&] (const juce::AlertWindow& alert, const Case& c) {
        // The framework keeps the message as "<title>. <message>" for screen readers.
        const auto message = alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
        EXPECT_TRUE (message.isNotEmpty());
        EXPECT_EQ (withoutBreaks (message), withoutBreaks (c.shown)) << "nothing lost, nothing added";
        EXPECT_FALSE (message.containsChar (0x308) || message.containsChar (0x30c)) << "a separate accent drawn";
        // The framework lays the lines out again, narrower where it can (at
        // their spaces), and sizes the box to them: what it cannot break,
        // a run without spaces, must fit right of the icon's column, and
        // the box must not be held to 70 % of its screen.
        EXPECT_LT (alert.getWidth(), (int) (0.7f * (float) alert.getParentWidth())) << "held to 70 % and cut";
        for (const auto& line : juce::StringArray::fromLines (message))
            for (const auto& run : juce::StringArray::fromTokens (line, " ", {}))
                EXPECT_LE ((float) VarkeloLookAndFeel::kAlertIconSpace + 1.0f + font.getStringWidthFloat (run),
                           (float) alert.getWidth())
                    << "runs off the box: " << run;
        // Within the path every line but its last ends after a separator.
        if (c.atSeparators)
        {
            juce::StringArray inPath;
            for (const auto& line : juce::StringArray::fromLines (message))
                if (line.containsChar ('/'))
                    inPath.add (line);
            EXPECT_GT (inPath.size(), 1);
            for (int i = 0; i + 1 < inPath.size(); ++i)
                EXPECT_TRUE (inPath[i].endsWithChar ('/')) << "not ended at a separator: " << inPath[i];
        }
    };

    // As the user meets it, on this screen.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        AlertWindowAlerts().showWarning ("Error", c.message);
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (dispatchUntil ([&] {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && alert == nullptr; ++i)
                alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i));
            return alert != nullptr && alert->isShowing();
        }));
        linesFit (*alert, c);
        EXPECT_TRUE (display->userArea.contains (alert->getScreenBounds()));
        alert->exitModalState (0);
        ASSERT_TRUE (dispatchUntil ([] {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
                    return false;
            return true;
        }));
    }

    // On smaller screens, laid out in a parent of the screen's width.
    for (const int width : { 640, 800 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.message + " on " + juce::String (width) + " px");
            juce::Component screen;
            screen.setSize (width, 800);
            juce::AlertWindow alert ("Error", AlertWindowAlerts::fitted ("Error", c.message, width),
                                     juce::MessageBoxIconType::WarningIcon);
            screen.addChildComponent (alert);
            alert.addButton ("OK", 1);   // lays the alert out again, in its parent
            linesFit (alert, c);
            screen.removeChildComponent (&alert);
        }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// A line of spaced Latin words (a path and the disk's reason) in a Japanese
// alert. The framework lays the text out at the alert's whole width, icon
// column included, and then holds the box to 70 % of its screen: a line it
// finds room for there runs past the box, and its last words are cut off
// (in Japanese, whose wider glyphs reach the 70 % sooner). The glyphs drawn
// inside the box, read back, must hold every word of the title and message
// once and in order.
TEST_F (LineBreaksTest, ALatinLineInAJapaneseAlertShowsEveryWordOnceWithinTheBox)
{
    // The glyphs the box draws, and which of them lie inside it.
    struct RecordingLook : VarkeloLookAndFeel
    {
        RecordingLook() : VarkeloLookAndFeel (VarkeloLookAndFeel::lightScheme()) {}
        void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::TextLayout& layout) override
        {
            VarkeloLookAndFeel::drawAlertBox (g, alert, textArea, layout);
            shown.clear();
            cut = 0;
            const float left = 1.0f + (alert.getAlertType() != juce::MessageBoxIconType::NoIcon ? (float) kAlertIconSpace : 0.0f);
            const float right = (float) alert.getWidth() - 1.0f;
            for (const auto& line : layout)
                for (const auto* run : line.runs)
                    for (const auto& glyph : run->glyphs)
                    {
                        if (left + line.lineOrigin.x + glyph.anchor.x + glyph.width <= right + 0.5f)
                            shown.push_back (glyph.glyphCode);
                        else
                            ++cut;
                    }
        }
        std::vector<int> shown;
        int cut = 0;
    };
    RecordingLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    struct Reset
    {
        ~Reset() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    } reset;
    applyLanguage ("Japanese");   // its typeface, on this look

    // The glyphs of a text without its spaces and line ends, and a way back
    // from glyphs to the text they show.
    std::map<int, juce::juce_wchar> characterOf;
    const auto glyphsOf = [&characterOf] (const juce::String& text, const juce::Font& font) {
        std::vector<int> codes;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (juce::CharacterFunctions::isWhitespace (*p))
                continue;
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (juce::String::charToString (*p), glyphs, offsets);
            for (const auto code : glyphs)
            {
                codes.push_back (code);
                characterOf[code] = *p;
            }
        }
        return codes;
    };
    juce::Array<int> spaceGlyph;
    juce::Array<float> unused;
    look.getAlertWindowMessageFont().getGlyphPositions (" ", spaceGlyph, unused);
    const auto textOf = [&] (const std::vector<int>& codes) {
        juce::String s;
        for (const auto code : codes)
            s += juce::String::charToString (characterOf.count (code) != 0 ? characterOf[code] : (juce::juce_wchar) '?');
        return s;
    };

    const auto title = TRANS ("Setup not saved");
    const auto message = juce::String ("/home/user/Documents/Varkelo/RNX4/Setup Files/Studio A.kvo: No space left on device")
                         + "\n\n" + TRANS ("Save the setup under another name before opening another, or open without saving it?");
    ASSERT_NE (title, "Setup not saved") << "no Japanese text";
    auto expected = glyphsOf (title, look.getAlertWindowTitleFont());
    const auto inMessage = glyphsOf (message, look.getAlertWindowMessageFont());
    expected.insert (expected.end(), inMessage.begin(), inMessage.end());

    const auto check = [&] (juce::AlertWindow& alert) {
        (void) alert.createComponentSnapshot (alert.getLocalBounds());
        std::vector<int> shown;
        for (const auto code : look.shown)
            if (! spaceGlyph.contains (code))
                shown.push_back (code);
        EXPECT_EQ (look.cut, 0) << "glyphs drawn past the box's edge";
        EXPECT_EQ (textOf (shown), textOf (expected)) << "what the box shows, without spaces";
    };

    // On screens of a few widths, laid out in a parent of the screen's width.
    for (const int width : { 640, 900, 1280 })
    {
        SCOPED_TRACE (juce::String (width) + " px");
        juce::Component screen;
        screen.setSize (width, 800);
        juce::AlertWindow alert (title, AlertWindowAlerts::fitted (title, message, width), juce::MessageBoxIconType::WarningIcon);
        screen.addChildComponent (alert);
        for (const auto* button : { "Save As...", "Open without saving", "Cancel" })
            alert.addButton (TRANS (button), 1);   // lays the alert out again, in its parent
        check (alert);
        screen.removeChildComponent (&alert);
    }

    // As the user meets it, on this screen.
    AlertWindowAlerts().showWarning (title, message);
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (dispatchUntil ([&] {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && alert == nullptr; ++i)
            alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i));
        return alert != nullptr && alert->isShowing();
    }));
    check (*alert);
    alert->exitModalState (0);
    ASSERT_TRUE (dispatchUntil ([] {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
                return false;
        return true;
    }));
}

// A question in spaced words whose box is not held to its screen (the Delete
// question, in the languages written with spaces): the framework's own lines
// fit in the box, so no line is ended before it lays it out; a hard break
// there was split again by the framework's evening out of the last lines,
// and left one word on a line of its own between two longer ones ("are you
// sure" / "you" / "want to proceed?"). As the box lays it out, only the
// message's last line may hold a single word.
TEST_F (LineBreaksTest, ASpacedQuestionIsLaidOutWithoutALoneWordInItsMiddle)
{
    // The words of each line the box draws.
    struct RecordingLook : VarkeloLookAndFeel
    {
        RecordingLook() : VarkeloLookAndFeel (VarkeloLookAndFeel::lightScheme()) {}
        void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::TextLayout& layout) override
        {
            VarkeloLookAndFeel::drawAlertBox (g, alert, textArea, layout);
            // A word starts where a glyph stands apart from the one before it.
            const float gap = getAlertWindowMessageFont().getHeight() * 0.15f;
            words.clear();
            for (const auto& line : layout)
            {
                int count = 0;
                float end = -1.0e6f;
                for (const auto* run : line.runs)
                    for (const auto& glyph : run->glyphs)
                    {
                        count += glyph.anchor.x > end + gap ? 1 : 0;
                        end = glyph.anchor.x + glyph.width;
                    }
                words.push_back (count);
            }
        }
        std::vector<int> words;
    };
    RecordingLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    struct Reset
    {
        ~Reset() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    } reset;
    const juce::String question = "The current group will be deleted, are you sure you want to proceed?";
    for (const auto* language : { "English", "German", "French", "Italian", "Spanish", "Portuguese", "Finnish", "Korean" })
        for (const int width : { 900, 1280 })
        {
            SCOPED_TRACE (juce::String (language) + " on " + juce::String (width) + " px");
            applyLanguage (language);
            const auto title = TRANS ("Notification"), message = TRANS (question);
            const auto text = AlertWindowAlerts::fitted (title, message, width);
            EXPECT_FALSE (text.containsChar ('\n')) << text;
            juce::Component screen;
            screen.setSize (width, 800);
            juce::AlertWindow alert (title, text, juce::MessageBoxIconType::QuestionIcon);
            screen.addChildComponent (alert);
            alert.addButton (TRANS ("Yes"), 1);   // lays it out again, in its parent
            alert.addButton (TRANS ("No"), 0);
            (void) alert.createComponentSnapshot (alert.getLocalBounds());
            // The title, an empty line, then the message's lines.
            ASSERT_GE (look.words.size(), 3u);
            juce::String perLine;
            for (const auto n : look.words)
                perLine << n << " ";
            for (size_t line = 2; line + 1 < look.words.size(); ++line)
                EXPECT_GT (look.words[line], 1) << "line " << line - 1 << " of the message holds one word: " << text << " (words a line: " << perLine << ")";
            EXPECT_LT (alert.getWidth(), (int) (0.7f * (float) width)) << "the text was cut at the alert's edge";
            screen.removeChildComponent (&alert);
        }
}
