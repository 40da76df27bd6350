#include "SetupSave.h"

#include "DataCopyWindow.h"
#include "controller/MainController.h"

namespace SetupSave
{
void beside (const juce::String& path, std::function<void (bool written)> then)
{
    auto* c = myController;
    if (c == nullptr || path.isEmpty())
    {
        if (then)
            then (false);
        return;
    }
    if (DataCopyWindow::quitting())
    {
        const bool written = c->WriteSetup (path, false);
        if (then)
            then (written);
        return;
    }
    c->saveBeside (path, c->setupGeneration.load(), std::move (then));
}
} // namespace SetupSave
