#include "PrivateXServer.h"

#include "AppProcess.h"
#include "HangLimit.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateXServer::PrivateXServer (const std::string& screen)
{
    // The server picks its display itself and writes the number to a pipe
    // once it takes connections: a number chosen here and handed to it could
    // be taken by another test's server in between, and the program would
    // then run on that one and outlive the end of this one.
    int pipeEnds[2];
    if (::pipe (pipeEnds) != 0)
        return;
    pid = ::fork();
    if (pid == 0)
    {
        ::close (pipeEnds[0]);
        if (FILE* f = std::freopen ("/dev/null", "w", stderr)) { (void) f; }
        if (FILE* f = std::freopen ("/dev/null", "w", stdout)) { (void) f; }
        const auto fd = std::to_string (pipeEnds[1]);
        ::execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", (char*) nullptr);
        ::_exit (127);
    }
    ::close (pipeEnds[1]);
    if (pid < 0)
    {
        ::close (pipeEnds[0]);
        return;
    }
    // The number and a line break; an end of the pipe without them means
    // the server is not installed or could not start.
    std::string number;
    for (;;)
    {
        pollfd ready { pipeEnds[0], POLLIN, 0 };
        if (::poll (&ready, 1, kHangLimitMs) <= 0)
            break;
        char c = 0;
        if (::read (pipeEnds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close (pipeEnds[0]);
    if (! number.empty() && number.find_first_not_of ("0123456789") == std::string::npos)
        display = ":" + number;
    else
        end();
}

PrivateXServer::~PrivateXServer()
{
    end();
}

void PrivateXServer::end()
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    if (AppProcess::waitFor (pid, 10000) < 0)
    {
        ::kill (pid, SIGKILL);
        AppProcess::waitFor (pid, 5000);
    }
    pid = -1;
}
