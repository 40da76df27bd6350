// Start-up of the real application: time from process start until the main
// window shows its painted background (the splash is a window of its own and
// is not waited for), and the resident memory a few seconds after start.
// No adapter is attached; the cloud is pointed at a closed local port, then
// left at its default host. Then the same with a large setup (123 units in
// 20 group presets, with woofer extensions) as the last one: timed until the
// main control panel shows the setup's tiles.
// Run under an X server: xvfb-run -a -s "-screen 0 1280x800x24" rnx_startup_bench
// "rnx_startup_bench --home DIR [large]" only prepares a home folder as a run
// uses it (for profiling the program by hand) and ends.
#include "LargeSetup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// the dark theme's background; with withTiles, also the setup's unit tiles
// (their amber band) in the middle of the room grid.
bool painted (Display* d, const std::string& title, bool withTiles)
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
        if (found && withTiles)
        {
            found = false;
            const int side = 200;
            if (XImage* image = XGetImage (d, children[i], a.width / 2 - side / 2, a.height / 2 - side / 2, side, side,
                                           AllPlanes, ZPixmap))
            {
                for (int y = 0; y < side && ! found; ++y)
                    for (int x = 0; x < side && ! found; ++x)
                        found = (XGetPixel (image, x, y) & 0xffffff) == 0xb47814;
                XDestroyImage (image);
            }
        }
    }
    XFree (children);
    return found;
}

// The time the program's main thread has run, in ms: on a loaded machine the
// wall time to the painted window mostly measures the wait for a core.
double mainThreadCpuMs (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/schedstat");
    double ns = -1.0e6;
    stat >> ns;
    return ns / 1.0e6;
}

// VmRSS: resident now; VmHWM: the peak.
long residentKiB (pid_t pid, const char* key = "VmRSS:")
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (key, 0) == 0)
            return std::atol (line.c_str() + std::strlen (key));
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
// A home folder as a run uses it: the settings (the cloud at a closed local
// port or at its default host; the large setup as the last one).
void prepareHome (const std::string& home, bool localCloud, bool withSetup)
{
    for (const char* sub : { "/run", "/.config", "/.config/Varkelo" })
        mkdir ((home + sub).c_str(), 0700);

    std::string values;
    if (localCloud)
        values += "  <VALUE name=\"cloudHost\" val=\"http://127.0.0.1:9/\"/>\n";
    if (withSetup)
    {
        const auto file = juce::File (home).getChildFile ("Documents/Varkelo/RNX4/Setup Files/large.kvo");
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        bench::largeSetup (true)->write (&out);
        out.flush();
        values += "  <VALUE name=\"lastUsedSetup\" val=\"" + file.getFullPathName().toStdString() + "\"/>\n";
    }
    if (! values.empty())
        std::ofstream (home + "/.config/Varkelo/RNXv4.cfg")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" << values << "</PROPERTIES>\n";
}

struct Figures
{
    double ms = -1.0; // negative: the window never came
    double cpuMs = 0.0;
    long residentKiB = 0, peakKiB = 0;
};

// Runs the program `runs` times; the medians of the time to the painted
// window, of the resident memory and of its peak.
Figures measure (Display* d, const char* binary, const std::string& title, bool localCloud, bool withSetup, int runs)
{
    std::vector<double> ms, cpus;
    std::vector<long> kib, peaks;
    for (int run = 0; run < runs; ++run)
    {
        char folder[] = "/tmp/rnx_startup_XXXXXX";
        if (mkdtemp (folder) == nullptr)
            return {};
        const std::string home = folder;
        prepareHome (home, localCloud, withSetup);

        const auto start = Clock::now();
        const pid_t pid = launch (binary, home);
        bool shown = false;
        double cpu = 0.0;
        while (Clock::now() - start < std::chrono::seconds (20))
        {
            if (painted (d, title, withSetup))
            {
                cpu = mainThreadCpuMs (pid);
                shown = true;
                break;
            }
            usleep (2000);
        }
        const double elapsed = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

        usleep (3000000);
        const long rss = residentKiB (pid);
        const long peak = residentKiB (pid, "VmHWM:");
        kill (pid, SIGINT);
        int status = 0;
        waitpid (pid, &status, 0);
        std::system (("rm -rf '" + home + "'").c_str());

        if (! shown)
        {
            std::puts ("The main window did not appear within 20 s.");
            return {};
        }
        ms.push_back (elapsed);
        cpus.push_back (cpu);
        kib.push_back (rss);
        peaks.push_back (peak);
        std::printf ("run %d: main window painted after %.0f ms (main thread CPU %.0f ms), resident %.1f MB "
                     "(peak %.1f MB)\n",
                     run + 1, elapsed, cpu, rss / 1024.0, peak / 1024.0);
    }
    std::sort (ms.begin(), ms.end());
    std::sort (cpus.begin(), cpus.end());
    std::sort (kib.begin(), kib.end());
    std::sort (peaks.begin(), peaks.end());
    return { ms[ms.size() / 2], cpus[cpus.size() / 2], kib[kib.size() / 2], peaks[peaks.size() / 2] };
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 2 && std::string (argv[1]) == "--home")
    {
        mkdir (argv[2], 0700);
        prepareHome (argv[2], true, argc > 3 && std::string (argv[3]) == "large");
        return 0;
    }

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
    const auto local = measure (d, binary, title, true, false, runs);
    std::puts ("cloud at the default host:");
    const auto remote = measure (d, binary, title, false, false, runs);
    std::puts ("large setup as the last one, cloud at a closed local port:");
    const auto large = measure (d, binary, title, true, true, runs);
    XCloseDisplay (d);
    if (local.ms < 0 || remote.ms < 0 || large.ms < 0)
        return 1;

    std::printf ("median: %.0f ms to the painted main window with a closed local port, %.0f ms with the default "
                 "host (target 300 ms); %.1f MB resident, peak %.1f MB (target 50 MB)\n",
                 local.ms, remote.ms, local.residentKiB / 1024.0, local.peakKiB / 1024.0);
    std::printf ("median with the large setup: %.0f ms to its painted tiles (target 300 ms); %.1f MB resident, "
                 "peak %.1f MB (target 50 MB)\n",
                 large.ms, large.residentKiB / 1024.0, large.peakKiB / 1024.0);
    std::printf ("median main thread CPU until painted: %.0f ms with an empty home, %.0f ms with the large setup\n",
                 local.cpuMs, large.cpuMs);
    return 0;
}
