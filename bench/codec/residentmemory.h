#ifndef RQ_RESIDENTMEMORY_H
#define RQ_RESIDENTMEMORY_H

// The memory the process holds in RAM, megabytes; -1 when it cannot be read.
#include <cstdio>
#include <unistd.h>

inline double residentMb()
{
    long pages = 0, resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : -1;
}

#endif
