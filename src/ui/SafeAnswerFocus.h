#pragma once

// While one lives (message thread only), a yes/no question asked through the
// alert windows opens with the keyboard on its No, the safe answer, instead
// of its first button: for a question whose Yes the user should give only by
// moving to it (the copy's "Copy in progress", whose Yes quits or leaves the
// page), so that a Return meant for the window below never gives it.
class SafeAnswerFocus
{
public:
    SafeAnswerFocus();
    ~SafeAnswerFocus();
    SafeAnswerFocus (const SafeAnswerFocus&) = delete;
    SafeAnswerFocus& operator= (const SafeAnswerFocus&) = delete;

    static bool active();
};
