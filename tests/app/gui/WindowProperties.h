#pragma once

#include <X11/Xlib.h>

#include <vector>

// A property of a window as 32-bit numbers (a window manager's hints: the
// frame's extents, the work area, its check window).
inline std::vector<long> windowNumbers (Display* d, Window w, const char* name)
{
    std::vector<long> numbers;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (d, w, XInternAtom (d, name, False), 0, 16, False, AnyPropertyType, &type, &format, &count,
                            &after, &data)
            == Success
        && data != nullptr)
    {
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                numbers.push_back (reinterpret_cast<long*> (data)[i]);
        XFree (data);
    }
    return numbers;
}
