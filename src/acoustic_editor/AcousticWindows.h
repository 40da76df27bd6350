#pragma once

class Device;

// Where the acoustic editor and the tone-profile page are opened from: the
// room grid's tile (editor) and the Group Preset menu (tone profile).
namespace AcousticWindows
{
// The unit whose editor a request for device opens: a monitor paired with a
// woofer extension that takes part in the group opens the extension's editor;
// nullptr for a digital interface or a unit without a model. The caller holds
// the controller's lock.
Device* editedUnitFor (Device& device);

// Opens the acoustic editor (900 x 600); when one is open for the unit, that
// window comes to the front and no second editor is built.
void openEditor (Device& device);

// Opens the tone-profile page (800 x 600), or brings the open one to the front.
void openToneProfile();
} // namespace AcousticWindows
