#include "codec/heaptrim.h"

#include <mutex>

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <malloc.h>
#endif

namespace rq {

#if defined(__GLIBC__)

namespace {

// The malloc the program's calls reach is the C library's own, not one put before it.
bool mallocIsTheLibrarys()
{
    void *library = dlopen(LIBC_SO, RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    const bool same = dlsym(library, "malloc") == dlsym(RTLD_DEFAULT, "malloc");
    dlclose(library);
    return same;
}

}

void trimHeap()
{
    static const bool trims = mallocIsTheLibrarys();
    static std::mutex running;
    const std::unique_lock<std::mutex> lock(running, std::try_to_lock);
    if (trims && lock.owns_lock())
        malloc_trim(0);
}

#else

void trimHeap()
{
}

#endif

}
