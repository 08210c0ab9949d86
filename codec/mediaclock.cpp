#include "codec/mediaclock.h"

#include <algorithm>

namespace rq {

namespace {
// The sound a little behind the clock is waited for; further back, its time went back (a discontinuity the
// timeline does not explain), and the clock goes with it.
constexpr double kMostWaitForSound = 1.0;
constexpr double kNoFloor = -std::numeric_limits<double>::infinity();
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
}

double MediaClock::readingLocked(Clock::time_point t) const
{
    if (m_paused || m_held || m_awaitingSound)
        return m_pts;
    const double running = m_pts + std::chrono::duration<double>(t - m_anchor).count() * m_speed;
    return std::max(m_floor, std::min(m_until, running));
}

void MediaClock::settleLocked(Clock::time_point t)
{
    m_pts = readingLocked(t);
    m_anchor = t;
    m_floor = kNoFloor;
    m_until = kNoLimit;
}

void MediaClock::set(double pts, Clock::time_point at)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pts = pts;
    m_anchor = at;
    m_floor = kNoFloor;
    m_until = kNoLimit;
}

void MediaClock::follow(double pts, Clock::time_point at, double speed, double until)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto t = Clock::now();
    const double reading = readingLocked(t);
    m_awaitingSound = false;
    m_pts = pts;
    m_anchor = at;
    m_speed = speed;
    m_floor = kNoFloor;
    m_until = until;
    const double behind = reading - readingLocked(t);
    if (behind > 0 && behind < kMostWaitForSound)
        m_floor = reading;
}

void MediaClock::runFreely()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    settleLocked(Clock::now());
}

double MediaClock::now() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return readingLocked(Clock::now());
}

void MediaClock::setSpeed(double speed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    settleLocked(Clock::now());
    m_speed = speed;
}

double MediaClock::speed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_speed;
}

void MediaClock::setPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (paused == m_paused && !m_awaitingSound)
        return;
    settleLocked(Clock::now());
    m_paused = paused;
    m_awaitingSound = false;
    if (paused)
        m_held = false;
}

void MediaClock::resumeHeld(bool andSound)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    settleLocked(Clock::now());
    m_paused = false;
    m_awaitingSound = andSound;
    m_held = true;
}

bool MediaClock::start(double pts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_held || m_paused)
        return false;
    // A clock waiting for the sound stays where it stands until the sound comes.
    if (!m_awaitingSound)
        m_pts = pts;
    m_anchor = Clock::now();
    m_floor = kNoFloor;
    m_held = false;
    return true;
}

bool MediaClock::held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

void MediaClock::awaitSound()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    settleLocked(Clock::now());
    m_paused = false;
    m_held = false;
    m_awaitingSound = true;
}

bool MediaClock::awaitingSound() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_awaitingSound;
}

void MediaClock::playsSilence(double seconds, double latency, double speed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_paused)
        return;
    const auto t = Clock::now();
    if (m_awaitingSound) {
        m_awaitingSound = false;
        m_anchor = t;
    }
    // A held clock waits on for its picture.
    if (m_held)
        return;
    // From where it stands, which a hold may have kept behind where it would have run.
    settleLocked(t);
    m_speed = speed;
    // A latency below 0 (a server that played past what it was given) does not take the clock back.
    m_until = m_pts + (seconds + std::max(0.0, latency)) * m_speed;
}

void MediaClock::holdAt(double until)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_until = std::max(readingLocked(Clock::now()), std::min(m_until, until));
}

}
