#pragma once

#include <string>
#include <sys/types.h>

// An X server of a test's own (Xvfb on a display nothing else serves), so the
// test can end it under a running program.
class PrivateXServer
{
public:
    // Starts the server and waits until it answers; `display` stays empty when
    // Xvfb is not installed or did not come up within 20 s.
    PrivateXServer();
    ~PrivateXServer();

    // Ends the server (as a display server's crash or a session's end does)
    // and waits until its process is gone.
    void end();

    std::string display;

private:
    pid_t pid = -1;
};
