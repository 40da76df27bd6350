#pragma once

// A page that shows the active group's bass-management settings (the
// group-preset page): the subwoofer pop-ups ask it to show them again after
// a change of membership.
class BassManagementControls
{
public:
    virtual ~BassManagementControls() = default;
    virtual void updateBassManagementControls() = 0;
};
