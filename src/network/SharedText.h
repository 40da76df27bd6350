#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// A text that one thread writes while others read it (a unit's place state,
// the adapter's last remote command). A juce::String is not safe to copy while
// another thread assigns it, so both sides go through a small lock; reads hand
// out a copy. It reads and compares like the text it holds.
class SharedText
{
public:
    SharedText() = default;
    SharedText (const char* initial) : text (initial) {}

    SharedText (const SharedText&) = delete;
    SharedText& operator= (const SharedText&) = delete;

    SharedText& operator= (const juce::String& value)
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        text = value;
        return *this;
    }
    SharedText& operator= (const char* value) { return *this = juce::String (value); }

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        return text;
    }
    operator juce::String() const { return get(); }

    bool operator== (const char* other) const { return get() == other; }
    bool operator!= (const char* other) const { return get() != other; }
    bool operator== (const juce::String& other) const { return get() == other; }
    bool operator!= (const juce::String& other) const { return get() != other; }
    friend bool operator== (const char* a, const SharedText& b) { return b == a; }
    friend bool operator!= (const char* a, const SharedText& b) { return b != a; }
    friend std::ostream& operator<< (std::ostream& out, const SharedText& t) { return out << t.get().toStdString(); }

private:
    mutable juce::SpinLock lock;
    juce::String text;
};
