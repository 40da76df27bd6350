#pragma once

#include "cloud/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The About dialog's content: the splash picture, the product title, the
// version with the answer of the update check, and a link to the product web
// page. The update check runs beside the message thread; the version line
// takes its remark when the answer comes.
class RNXAbout : public juce::Component
{
public:
    static constexpr const char* kProductPage = "https://www.varkelo.com/rnx";
    static constexpr int kDesignWidth = 484, kDesignHeight = 438;   // the size the lines are placed for

    // Asks the cloud service of the running controller.
    RNXAbout();
    // Asks the service under calibrationRoot through http (tests).
    RNXAbout (std::shared_ptr<HttpClient> http, const juce::String& calibrationRoot);
    ~RNXAbout() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The version line for a remark ("RNX Version: 4.2.2 (Up-to-date)").
    static juce::String versionText (UpdateCheck::Remark remark);

    juce::Label title, version, link;
    // Opens the product page; tests replace it.
    std::function<bool (const juce::String&)> openLink;
    bool answered = false;

private:
    void underlineLink (bool on);

    std::unique_ptr<juce::Drawable> picture;
    std::unique_ptr<UpdateCheck::Pending> check;
};
