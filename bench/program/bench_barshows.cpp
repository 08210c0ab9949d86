// Brings a player's control bar up and down by moving the pointer, as a hand does, and measures the player's resident
// memory around it: bench_barshows <pid> <entries> [pace ms]
// Each entry warps the pointer into the middle of the process's largest window (a new point each time) and out beside
// it; the first 20 entries, before the count, warm up what a program makes once at its first shows. Without a pace,
// the bar (a viewable window of the process 60 pixels high, as the X server shows it) is waited for after the entry,
// 3 s at the most, and its going after the exit; with a pace (a player whose bar is drawn inside its window), each
// half of an entry lasts that many milliseconds. Prints the resident memory before and after, the time the entries
// took, and the entries that brought no bar.
#include "../xbench.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

Display *display = nullptr;
Window root = 0;
Atom pidAtom = 0;
long player = 0;

long processOf(Window window)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

struct Found {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The player's viewable windows, down to the frames a window manager puts them in: the bar (height 60), or the
// largest one (height 0), the main window.
void collect(Window parent, int depth, std::vector<Found> &found)
{
    Window top, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &top, &up, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (processOf(children[i]) == player) {
            Window child;
            Found window{children[i], 0, 0, attributes.width, attributes.height};
            XTranslateCoordinates(display, children[i], root, 0, 0, &window.x, &window.y, &child);
            found.push_back(window);
        } else if (depth > 0) {
            collect(children[i], depth - 1, found);
        }
    }
    if (children)
        XFree(children);
}

Found find(int height)
{
    std::vector<Found> windows;
    collect(root, 3, windows);
    Found best;
    for (const Found &window : windows) {
        if (height ? window.height == height
                   : long(window.width) * window.height > long(best.width) * best.height)
            best = window;
        if (height && best.window)
            break;
    }
    return best;
}

// True once the bar is up (or gone), within the limit.
bool waitBar(bool up, double limit)
{
    for (const double start = monotonicSeconds(); monotonicSeconds() - start < limit; usleep(2000))
        if ((find(60).window != 0) == up)
            return true;
    return false;
}

long residentKb()
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/status", player);
    FILE *file = std::fopen(path, "r");
    char line[256];
    long value = -1;
    while (file && std::fgets(line, sizeof line, file))
        if (!std::strncmp(line, "VmRSS:", 6))
            value = std::atol(line + 6);
    if (file)
        std::fclose(file);
    return value;
}

void warp(int x, int y)
{
    XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
    XSync(display, False);
}

}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_barshows <pid> <entries> [pace ms]\n");
        return 2;
    }
    player = std::atol(argv[1]);
    const int entries = std::atoi(argv[2]);
    const int pace = argc > 3 ? std::atoi(argv[3]) : 0;
    display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    XSetErrorHandler(ignoreXError);
    root = DefaultRootWindow(display);
    pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Found main = find(0);
    if (!main.window) {
        std::fprintf(stderr, "no window of process %ld\n", player);
        return 2;
    }
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int outX = main.x + main.width + 30 < screenWidth ? main.x + main.width + 30 : main.x - 30;
    const int outY = main.y + main.height / 3;
    warp(outX, outY);
    if (!pace)
        waitBar(false, 10);
    const int warmUp = 20;
    long before = 0;
    double start = 0;
    int missed = 0;
    for (int entry = -warmUp; entry < entries; ++entry) {
        if (entry == 0) {
            before = residentKb();
            start = monotonicSeconds();
            missed = 0;
        }
        warp(main.x + main.width / 2 + (entry + warmUp) % 7 - 3, main.y + main.height / 3 + (entry + warmUp) % 5);
        if (pace)
            usleep(useconds_t(pace) * 1000);
        else if (!waitBar(true, 3))
            ++missed;
        warp(outX, outY);
        if (pace)
            usleep(useconds_t(pace) * 1000);
        else
            waitBar(false, 3);
    }
    std::printf("rss_before_kb %ld\nrss_after_kb %ld\nseconds %.1f\nmissed %d\n", before, residentKb(),
                monotonicSeconds() - start, missed);
    return 0;
}
