#pragma once

#include <atomic>
#include <functional>
#include <memory>

// The confirmed edits of a page still on their way beside the message thread
// (a group's rename while it looks at the setup's names and its folders, up to
// where its copy starts or its name is stored and written). A page's close
// settles them before the page goes: it waits for them, and meanwhile
// leaving() tells their follow-ups to write what was confirmed rather than
// open a page of their own. Once a copy starts, DataCopyWindow carries the
// edit (its question, its follow-up). Message thread, except that a hold may
// end on any thread (its end is then posted to the message thread).
class PageSettling
{
public:
    // One confirmed edit on its way: settled at release(), or when the last
    // owner of the hold lets it go.
    class Hold
    {
    public:
        Hold() = default;
        ~Hold() { release(); }
        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;
        void release();

    private:
        std::atomic<bool> released { false };
    };

    static std::shared_ptr<Hold> begin();

    // True while any confirmed edit is on its way.
    static bool any();

    // A page's close: `then` once no confirmed edit is on its way (at once
    // when none is), with leaving() true until then.
    static void leaveWhenSettled (std::function<void()> then);

    static bool leaving();
};
