#pragma once

#include <string>
#include <sys/types.h>

// An X server of a test's own (Xvfb on a display nothing else serves), so the
// test can end it under a running program.
class PrivateXServer
{
public:
    // Starts the server on a display it finds free and waits until it takes
    // connections; `display` stays empty when Xvfb is not installed or could
    // not start.
    // `screen` is Xvfb's: width x height x depth.
    explicit PrivateXServer (const std::string& screen = "1280x800x24");
    ~PrivateXServer();

    // Ends the server (as a display server's crash or a session's end does)
    // and waits until its process is gone.
    void end();

    std::string display;

private:
    pid_t pid = -1;
};
