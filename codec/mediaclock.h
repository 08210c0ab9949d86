#ifndef RQ_MEDIACLOCK_H
#define RQ_MEDIACLOCK_H

#include <chrono>
#include <limits>
#include <mutex>

namespace rq {

// The playback position in seconds: set from the audio device as it plays (or from the wall clock for media
// without sound), running on at the playback speed between the updates, frozen while paused.
class MediaClock
{
public:
    using Clock = std::chrono::steady_clock;

    void set(double pts, Clock::time_point at);
    void set(double pts) { set(pts, Clock::now()); }
    // Runs on from where it stands, as far as the wall clock goes: the device's floor and limit are let go.
    void runFreely();
    // What the sound device plays: pts at `at`, then on at speed (media seconds per second of wall time), up to
    // `until`, where what the device was given ends. A reading a little behind the clock's own does not take it
    // back: the clock stands still until the sound catches up. Ends a wait for the sound.
    void follow(double pts, Clock::time_point at, double speed, double until);
    double now() const;
    // Pausing also ends a hold and a wait for the sound.
    void setPaused(bool paused);
    // Unpauses the clock but keeps it still until start() lets it run from a position; andSound: also until the
    // sound device plays (see awaitSound()).
    void resumeHeld(bool andSound = false);
    // Ends a hold: the clock runs from pts, now (from where it stands once the sound it waits for comes). Does nothing
    // when not held or paused; true when it started.
    bool start(double pts);
    bool held() const;
    // Unpauses the clock but keeps it still until the sound device plays: follow(), or playsSilence() when what
    // it plays is no sound of the medium.
    void awaitSound();
    bool awaitingSound() const;
    // The device was given `seconds` of silence, heard after `latency` seconds: the clock runs on from where it
    // stands at the speed of play, at most that far. Ends a wait for the sound.
    void playsSilence(double seconds, double latency, double speed);
    // The sound given ends at until, and more is to come: the clock runs no further, nor back, until the device plays
    // again (follow(), playsSilence()).
    void holdAt(double until);
    void setSpeed(double speed);
    double speed() const;

private:
    double readingLocked(Clock::time_point t) const;
    // Takes the reading at t as the position the clock runs on from.
    void settleLocked(Clock::time_point t);

    mutable std::mutex m_mutex;
    double m_pts = 0;
    Clock::time_point m_anchor = Clock::now();
    // The clock reads no less than this while the sound catches up with it.
    double m_floor = -std::numeric_limits<double>::infinity();
    // Nor further than the device was given.
    double m_until = std::numeric_limits<double>::infinity();
    bool m_paused = true;
    bool m_held = false;
    bool m_awaitingSound = false;
    double m_speed = 1;
};

}

#endif
