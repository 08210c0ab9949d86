/*
 * Process-wide settings, each read and written under one mutex, and a count of the players using
 * SDL's audio subsystem, kept under a second mutex so that starting SDL audio never blocks a
 * settings read.
 */
#include "codec/globaloptions.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rq {

GlobalOptions &GlobalOptions::instance()
{
    // A function-local static, built once on first use even when threads race to it.
    static GlobalOptions options;
    return options;
}

void GlobalOptions::setOption(int option, int64_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Unknown option numbers are ignored; out-of-range values are clamped, and a read-ahead of
    // zero or less leaves the old value.
    switch (option) {
    case 1:
        m_decoderThreads = int(std::clamp<int64_t>(value, 0, 64));
        break;
    case 3:
        m_deinterlace = int(std::clamp<int64_t>(value, 0, 2));
        break;
    case 7:
        if (value > 0)
            m_readAhead = value;
        break;
    default:
        break;
    }
}

int GlobalOptions::decoderThreads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Threads for a decoder; 0: as many as the stream needs.
    if (m_decoderThreads == 0)
        return 1;
    // Stored 0 returns 1, stored 1 returns 0, and any other count, e.g. 8, returns itself.
    return m_decoderThreads == 1 ? 0 : m_decoderThreads;
}

int64_t GlobalOptions::readAheadMicros() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readAhead;
}

int GlobalOptions::deinterlaceMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deinterlace;
}

void GlobalOptions::setWorkDirectory(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workDirectory = path;
}

std::string GlobalOptions::workDirectory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workDirectory;
}

void GlobalOptions::setFrameFormats(const std::vector<int> &formats)
{
    // Unlisted formats are dropped before taking the lock; if none remain, both defaults come
    // back.
    std::vector<int> accepted;
    for (int f : formats)
        if (f == 0 || f == 30)
            accepted.push_back(f);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameFormats = accepted.empty() ? std::vector<int>{0, 30} : accepted;
}

std::vector<int> GlobalOptions::frameFormats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frameFormats;
}

bool GlobalOptions::nullAudio()
{
    const char *mode = std::getenv("ZR_AUDIO");
    return mode && std::strcmp(mode, "null") == 0;
}

bool GlobalOptions::acquireAudio()
{
    std::lock_guard<std::mutex> lock(m_audioMutex);
    // Only the first user starts the subsystem; on failure the count stays 0, so there is nothing
    // to release.
    if (m_audioUsers == 0 && (nullAudio() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0))
        return false;
    ++m_audioUsers;
    return true;
}

void GlobalOptions::releaseAudio()
{
    std::lock_guard<std::mutex> lock(m_audioMutex);
    // A release with no users is ignored; the last user's release shuts the subsystem down.
    if (m_audioUsers > 0 && --m_audioUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}
