// What the kernel counts as read by this process or by one of its threads.
#ifndef BYTESREAD_H
#define BYTESREAD_H

#include <QFile>
#include <QString>

// The bytes read so far by the process ("self") or by the calling thread ("thread-self"), as the kernel counts the
// reads of each: from the disk or from the page cache alike.
inline qint64 bytesRead(const char *who)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(QLatin1String(who)));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

#endif
