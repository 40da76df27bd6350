// Start-up of the real application: time from process start until the main
// window shows its painted background (the splash is a window of its own and
// is not waited for), and the resident memory a few seconds after start.
// No adapter is attached; the cloud is pointed at a closed local port, then
// left at its default host.
// Run under an X server: xvfb-run -a -s "-screen 0 1280x800x24" rnx_startup_bench
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

int ignoreXError (Display*, XErrorEvent*) { return 0; }

std::string nameOf (Display* d, Window w)
{
    for (const char* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (d, w, XInternAtom (d, property, False), 0, 1024, False, AnyPropertyType, &type,
                                &format, &items, &after, &data) == Success && data != nullptr)
        {
            std::string name (reinterpret_cast<char*> (data), items);
            XFree (data);
            if (! name.empty())
                return name;
        }
    }
    return {};
}

// The main window once it is mapped at its full size and its page area shows
// the dark theme's background.
bool painted (Display* d, const std::string& title)
{
    Window root = DefaultRootWindow (d), parent, *children = nullptr;
    unsigned int n = 0;
    bool found = false;
    if (XQueryTree (d, root, &root, &parent, &children, &n) == 0)
        return false;
    for (unsigned int i = 0; i < n && ! found; ++i)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (d, children[i], &a) == 0 || a.map_state != IsViewable || a.width < 800)
            continue;
        if (nameOf (d, children[i]) != title)
            continue;
        if (XImage* image = XGetImage (d, children[i], a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap))
        {
            found = (XGetPixel (image, 0, 0) & 0xffffff) == 0x3c3c3c;
            XDestroyImage (image);
        }
    }
    XFree (children);
    return found;
}

long residentKiB (pid_t pid)
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return -1;
}

pid_t launch (const char* binary, const std::string& home)
{
    std::fflush (nullptr); // the child must not repeat what is still buffered
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_STATE_HOME");
        unsetenv ("XDG_DATA_HOME");
        setenv ("XDG_DATA_DIRS", (home + "/share").c_str(), 1);
        setenv ("XDG_CONFIG_DIRS", (home + "/xdg").c_str(), 1);
        if (! freopen ("/dev/null", "w", stderr) || ! freopen ("/dev/null", "w", stdout))
            _exit (126);
        execl (binary, binary, (char*) nullptr);
        _exit (127);
    }
    return pid;
}
} // namespace

namespace
{
// Runs the program `runs` times; the median time to the painted window and
// the median resident memory, or a negative time when a window never came.
std::pair<double, long> measure (Display* d, const char* binary, const std::string& title, bool localCloud, int runs)
{
    std::vector<double> ms;
    std::vector<long> kib;
    for (int run = 0; run < runs; ++run)
    {
        char folder[] = "/tmp/rnx_startup_XXXXXX";
        if (mkdtemp (folder) == nullptr)
            return { -1.0, 0 };
        const std::string home = folder;
        mkdir ((home + "/run").c_str(), 0700);
        mkdir ((home + "/.config").c_str(), 0700);
        mkdir ((home + "/.config/Varkelo").c_str(), 0700);
        if (localCloud)
            std::ofstream (home + "/.config/Varkelo/RNXv4.cfg")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                   "  <VALUE name=\"cloudHost\" val=\"http://127.0.0.1:9/\"/>\n</PROPERTIES>\n";

        const auto start = Clock::now();
        const pid_t pid = launch (binary, home);
        bool shown = false;
        while (Clock::now() - start < std::chrono::seconds (20))
        {
            if (painted (d, title))
            {
                shown = true;
                break;
            }
            usleep (2000);
        }
        const double elapsed = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

        usleep (3000000);
        const long rss = residentKiB (pid);
        kill (pid, SIGINT);
        int status = 0;
        waitpid (pid, &status, 0);
        std::system (("rm -rf '" + home + "'").c_str());

        if (! shown)
        {
            std::puts ("The main window did not appear within 20 s.");
            return { -1.0, 0 };
        }
        ms.push_back (elapsed);
        kib.push_back (rss);
        std::printf ("run %d: main window painted after %.0f ms, resident %.1f MB\n", run + 1, elapsed, rss / 1024.0);
    }
    std::sort (ms.begin(), ms.end());
    std::sort (kib.begin(), kib.end());
    return { ms[ms.size() / 2], kib[kib.size() / 2] };
}
} // namespace

int main (int argc, char** argv)
{
    const char* binary = argc > 1 ? argv[1] : RNX_APP_BINARY;
    const std::string title = "RNX4  " RNX_VERSION_TEXT;
    const int runs = 5;

    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
    {
        std::puts ("No X display: run under xvfb-run.");
        return 77;
    }
    XSetErrorHandler (ignoreXError);

    // The cloud at a closed local port, then at its default host (a name
    // lookup, and no answer where there is no network).
    std::puts ("cloud at a closed local port:");
    const auto local = measure (d, binary, title, true, runs);
    std::puts ("cloud at the default host:");
    const auto remote = measure (d, binary, title, false, runs);
    XCloseDisplay (d);
    if (local.first < 0 || remote.first < 0)
        return 1;

    std::printf ("median: %.0f ms to the painted main window with a closed local port, %.0f ms with the default "
                 "host (target 300 ms); %.1f MB resident (target 50 MB)\n",
                 local.first, remote.first, local.second / 1024.0);
    return 0;
}
