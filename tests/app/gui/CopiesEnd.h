#pragma once

#include "GuiFixture.h"
#include "ui/DataCopyWindow.h"

#include <functional>

// However a test of a data folder's copy ends (an ASSERT returns from its
// middle while the copy is held or still runs), the copy does not run on
// into what the test has freed: declared after everything the copy's worker
// and its follow-up reach (the disk's stand-in with its callbacks, the holds,
// the counters a quit's follow-up counts in), it lets the copy go and lets
// the messages through until no copy runs and every follow-up has been
// delivered, before they go.
class CopiesEnd
{
public:
    explicit CopiesEnd (std::function<void()> letGo) : release (std::move (letGo)) {}
    ~CopiesEnd()
    {
        release();
        EXPECT_TRUE (GuiFixture::dispatchUntil ([] { return ! DataCopyWindow::running(); })) << "a copy never ended";
        EXPECT_TRUE (GuiFixture::deliverPosted());
    }

private:
    std::function<void()> release;
};
