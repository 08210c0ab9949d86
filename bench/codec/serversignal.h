#ifndef BENCH_SERVERSIGNAL_H
#define BENCH_SERVERSIGNAL_H

#include <dirent.h>
#include <fnmatch.h>
#include <signal.h>

#include <cstdio>
#include <string>

// Sends a signal to each process of the server whose pid file in the folder matches the program's name.
inline void signalServer(const std::string &folder, const std::string &program, int number)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::string pattern = program + ".pid";
    while (dirent *entry = readdir(dir)) {
        if (fnmatch(pattern.c_str(), entry->d_name, 0) != 0)
            continue;
        if (FILE *file = std::fopen((folder + "/" + entry->d_name).c_str(), "r")) {
            long pid = 0;
            if (std::fscanf(file, "%ld", &pid) == 1 && pid > 0)
                kill(pid_t(pid), number);
            std::fclose(file);
        }
    }
    closedir(dir);
}

#endif
