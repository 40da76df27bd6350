/*
 * Registers pictures of the group editing page, the store settings and the preset summary,
 * building each component afresh and leaving the setup as it is.
 */
#include "Screens.h"
#include "setup_pages/EditGroupComponent.h"
#include "setup_pages/GroupPresetInfo.h"
#include "setup_pages/StoreSettingsComponent.h"

namespace
{
screens::Register groupPage { { "group-page", 900, 548, [] (screens::Context& c) {
                                   // Without an active group the result is empty. Both returns
                                   // name the base pointer type because a lambda with a deduced
                                   // return type needs them to agree.
                                   if (c.controller.setup->activeGroup() == nullptr)
                                       return std::unique_ptr<juce::Component>();
                                   return std::unique_ptr<juce::Component> (new EditGroupComponent());
                               }, 500 } };

screens::Register groupStore { { "group-store", 800, 600, [] (screens::Context&) {
                                    return std::unique_ptr<juce::Component> (new StoreSettingsComponent());
                                }, 500 } };

screens::Register groupSummary { { "group-summary", 600, 700, [] (screens::Context&) {
                                      return std::unique_ptr<juce::Component> (new GroupPresetInfo());
                                  }, 300 } };
} // namespace
