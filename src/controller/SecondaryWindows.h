#pragma once

// The open secondary windows of the application shell. closeAll deletes every
// one of them and empties the list; it runs on the message thread only.
class SecondaryWindows
{
public:
    virtual ~SecondaryWindows() = default;
    virtual void closeAll() = 0;
};
