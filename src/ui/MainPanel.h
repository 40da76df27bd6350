#pragma once

// What other views may ask of the main control panel while it is the displayed
// page (`PageHost::mainPanel`). The panel itself belongs to the shell; views
// never include it.
class MainPanel
{
public:
    virtual ~MainPanel() = default;

    // The buttons, preset levels and readout follow the setup again.
    virtual void UpdateControlStates() = 0;
    // The group buttons' tooltips follow an edit of a group's units.
    virtual void updateTooltipsAfterGroupEdit() = 0;
    // Applies the setup's active group (sent beside the message thread).
    virtual void changeGroup() = 0;
};
