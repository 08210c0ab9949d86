#ifndef QPROBEHANDOVER_H
#define QPROBEHANDOVER_H

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <mutex>

// The open probe of the file a loading run found last, kept for the media prober: the file that is played next is
// the one just probed, and probing it again on the main thread (reading its header and decoding its first pictures)
// held up its first picture. One probe at most; taken once, by the path, and only while the file is unchanged.
// Loading runs let what they leave go when they end, so no file stays open for long.
class QProbeHandOver
{
public:
    static QProbeHandOver &instance();
    ~QProbeHandOver();

    // Keeps probe, opened on path (a file, not a disc); one kept before is closed.
    void offer(const QString &path, uint64_t probe);
    // The probe kept for path, or 0; nothing stays kept either way.
    uint64_t take(const QString &path);
    // Closes the probe kept, if any.
    void discard();

private:
    // A probe and the file as it was when the probe was made.
    struct Kept
    {
        QString path;
        qint64 size = 0;
        QDateTime modified;
        uint64_t probe = 0;
    };

    QProbeHandOver() = default;
    // What is kept, leaving nothing kept.
    Kept swap(Kept with);
    static void close(uint64_t probe);

    std::mutex m_lock;
    Kept m_kept;
};

#endif
