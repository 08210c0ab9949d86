#ifndef FLASHBEEP_H
#define FLASHBEEP_H

#include "codec/rqcodec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

// Lip sync by flashes and beeps: a clip of black pictures with a white one wherever a short tone starts (made by
// flashBeepArguments). The frame callback notes when each white picture is handed over; the sound server's monitor
// (MonitorRecorder) when each tone is heard; both on the steady clock.
struct FlashTimes {
    std::mutex mutex;
    std::vector<double> shown;  // steady-clock seconds at which a white picture followed a dark one
    bool white = false;

    static int callback(void *context, void *frame)
    {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        auto *self = static_cast<FlashTimes *>(context);
        if (codecFrameGetFormat(frame) != 0)
            return 1;
        const unsigned char *luma = codecFrameGetPlane(frame, 0);
        const int middle = codecFrameGetHeight(frame) / 2 * codecFrameGetLineSize(frame, 0) + codecFrameGetWidth(frame) / 2;
        const bool white = luma && luma[middle] > 128;
        std::lock_guard<std::mutex> lock(self->mutex);
        if (white && !self->white)
            self->shown.push_back(now);
        self->white = white;
        return 1;
    }

    std::vector<double> since(double from)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<double> after;
        for (double t : shown)
            if (t >= from)
                after.push_back(t);
        return after;
    }
};

// The ffmpeg arguments (after its input options) of a flash-and-beep clip: `seconds` long, a 40 ms white picture
// and a 40 ms 1 kHz tone every `period` seconds from `period` on, the tone `late` seconds after its picture.
inline std::vector<std::string> flashBeepArguments(int width, int height, double seconds, double period, double late)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string d = std::to_string(seconds), p = std::to_string(period), l = std::to_string(late);
    return {"-f", "lavfi", "-i",
            "color=black:size=" + size + ":rate=25:duration=" + d
                + ",drawbox=color=white:thickness=fill:enable='gte(t," + p + ")*lt(mod(t," + p + "),0.04)'",
            "-f", "lavfi", "-i",
            "aevalsrc='if(gte(t-" + l + "," + p + ")*lt(mod(t-" + l + "," + p + "),0.04),0.5*sin(2*PI*1000*t),0)'"
                ":sample_rate=48000:duration=" + d};
}

// Sound minus picture, in seconds, of each flash paired with the tone start nearest to it (within half a period).
inline std::vector<double> soundMinusPicture(const std::vector<double> &flashes, const std::vector<double> &tones,
                                             double period)
{
    std::vector<double> offsets;
    for (double flash : flashes) {
        double nearest = period;
        for (double tone : tones)
            if (std::abs(tone - flash) < std::abs(nearest))
                nearest = tone - flash;
        if (std::abs(nearest) < period / 2)
            offsets.push_back(nearest);
    }
    return offsets;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How far each of `times` (seconds, in order) lies off a cadence of one every `interval` seconds: each time less its
// place on the cadence, the median of those taken off. A clock that runs unevenly moves the times off their cadence
// while the medium keeps it.
inline std::vector<double> offCadence(const std::vector<double> &times, double interval)
{
    std::vector<double> off;
    for (double t : times)
        off.push_back(times.empty() ? 0 : t - times[0] - std::round((t - times[0]) / interval) * interval);
    const double middle = median(off);
    for (double &o : off)
        o -= middle;
    return off;
}

// The largest of the magnitudes.
inline double farthest(const std::vector<double> &values)
{
    double most = 0;
    for (double v : values)
        most = std::max(most, std::abs(v));
    return most;
}

#endif
