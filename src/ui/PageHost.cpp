/*
 * Holds the one host pointer, null until setCurrent() stores a host.
 */
#include "PageHost.h"

namespace
{
PageHost* host = nullptr;
}

PageHost* PageHost::current() { return host; }
void PageHost::setCurrent (PageHost* h) { host = h; }
