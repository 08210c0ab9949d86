// Probes files one after another, as a loading run probes a folder, and reports the memory the process holds once
// the first probe is closed (the libraries loaded) and once every probe is: what the links kept of the files walked
// hold. Prints one line:
//   files <n> heap_mb first <n> last <n> rss_mb first <n> last <n>
// Usage: bench_keptlinks <file>...
#include "codec/rqcodec.h"
#include "residentmemory.h"

#include <malloc.h>

#include <cstdio>

namespace {

double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
}

}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_keptlinks <file>...\n");
        return 2;
    }
    codecGlobalInit(1);
    double heapFirst = 0, rssFirst = 0;
    for (int i = 1; i < argc; ++i) {
        const uint64_t probe = codecCreateProbe(-1);
        if (!codecProbeOpenFile(probe, argv[i])) {
            std::fprintf(stderr, "cannot probe %s\n", argv[i]);
            return 1;
        }
        codecCloseProbe(probe);
        codecDestroyProbe(probe);
        if (i == 1) {
            malloc_trim(0);
            heapFirst = heapMb();
            rssFirst = residentMb();
        }
    }
    malloc_trim(0);
    std::printf("files %d heap_mb first %.1f last %.1f rss_mb first %.1f last %.1f\n", argc - 1, heapFirst, heapMb(),
                rssFirst, residentMb());
    return 0;
}
