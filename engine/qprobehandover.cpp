/*
 * Holds at most one handed-over probe under one mutex. offer, take and discard all go through
 * swap, which exchanges the kept record while holding the lock; what comes back is then closed or
 * returned outside the lock.
 */
#include "engine/qprobehandover.h"

#include "codec/rqcodec.h"

#include <QFileInfo>

#include <utility>

QProbeHandOver &QProbeHandOver::instance()
{
    static QProbeHandOver handOver;
    return handOver;
}

QProbeHandOver::~QProbeHandOver()
{
    discard();
}

void QProbeHandOver::close(uint64_t probe)
{
    if (!probe)
        return;
    codecCloseProbe(probe);
    codecDestroyProbe(probe);
}

QProbeHandOver::Kept QProbeHandOver::swap(Kept with)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::swap(m_kept, with);
    return with;
}

void QProbeHandOver::offer(const QString &path, uint64_t probe)
{
    const QFileInfo file(path);
    close(swap({path, file.size(), file.lastModified(), probe}).probe);
}

uint64_t QProbeHandOver::take(const QString &path)
{
    const Kept kept = swap(Kept());
    if (!kept.probe)
        return 0;
    const QFileInfo file(path);
    // Size and modification time together catch a file rewritten at the same path; any mismatch
    // closes the probe and gives 0.
    if (kept.path == path && file.isFile() && file.size() == kept.size && file.lastModified() == kept.modified)
        return kept.probe;
    close(kept.probe);
    return 0;
}

void QProbeHandOver::discard()
{
    close(swap(Kept()).probe);
}
