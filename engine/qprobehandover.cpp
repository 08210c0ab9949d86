#include "engine/qprobehandover.h"

#include "codec/rqcodec.h"

#include <QFileInfo>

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

void QProbeHandOver::offer(const QString &path, uint64_t probe)
{
    const QFileInfo file(path);
    uint64_t previous;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        previous = m_probe;
        m_path = path;
        m_size = file.size();
        m_modified = file.lastModified();
        m_probe = probe;
    }
    close(previous);
}

uint64_t QProbeHandOver::take(const QString &path)
{
    uint64_t probe;
    QString kept;
    qint64 size;
    QDateTime modified;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        probe = m_probe;
        kept = m_path;
        size = m_size;
        modified = m_modified;
        m_probe = 0;
        m_path.clear();
    }
    if (!probe)
        return 0;
    const QFileInfo file(path);
    if (kept == path && file.isFile() && file.size() == size && file.lastModified() == modified)
        return probe;
    close(probe);
    return 0;
}

void QProbeHandOver::discard()
{
    uint64_t probe;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        probe = m_probe;
        m_probe = 0;
        m_path.clear();
    }
    close(probe);
}
