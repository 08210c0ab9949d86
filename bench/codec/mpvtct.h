#ifndef MPVTCT_H
#define MPVTCT_H

#include <unistd.h>

#include <string>
#include <vector>

// Each picture mpv writes as terminal text starts by placing the cursor at the top left.
constexpr const char *kMpvPicture = "\033[0;0f";

// Starts mpv on a clip, its sound to the sound server, its pictures written to a pipe as terminal text two cells
// wide, its IPC socket at `socket`, with the options given. Returns its pid, -1 when it did not start; *out is the
// read end of the pipe.
inline pid_t startMpvTct(const std::string &socket, const std::vector<std::string> &options, const std::string &clip,
                         int *out)
{
    std::vector<std::string> args{"mpv", "--no-config", "--no-terminal", "--ao=pulse", "--vo=tct",
                                  "--vo-tct-width=2", "--vo-tct-height=1", "--input-ipc-server=" + socket};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(clip);
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("mpv", argv.data());
        _exit(127);
    }
    close(ends[1]);
    *out = ends[0];
    return pid;
}

#endif
