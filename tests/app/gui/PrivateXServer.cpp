#include "PrivateXServer.h"

#include "AppProcess.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

PrivateXServer::PrivateXServer()
{
    const auto name = AppProcess::unservedDisplay();
    pid = ::fork();
    if (pid == 0)
    {
        if (FILE* f = std::freopen ("/dev/null", "w", stderr)) { (void) f; }
        if (FILE* f = std::freopen ("/dev/null", "w", stdout)) { (void) f; }
        ::execlp ("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", (char*) nullptr);
        ::_exit (127);
    }
    if (pid < 0)
        return;
    for (int waited = 0; waited < 20000; waited += 50)
    {
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)   // not installed, or it could not start
        {
            pid = -1;
            return;
        }
        if (Display* d = XOpenDisplay (name.c_str()))
        {
            XCloseDisplay (d);
            display = name;
            return;
        }
        ::usleep (50000);
    }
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
