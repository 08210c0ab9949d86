/*
 * Turns the chosen paths into a flat list of files, then probes each one for media info, reporting
 * progress and passing playable items on. collectFiles runs first, and its list feeds probeFiles.
 * Both poll a stop flag held by reference, so the owner must keep it alive as long as the loader.
 */
#include "engine/qmediafileloader.h"

#include "engine/zrhelper.h"
#include "services/zrcommoninterface.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

QMediaFileLoader::QMediaFileLoader(const std::atomic<bool> &stop) : m_stop(stop)
{
}

QStringList QMediaFileLoader::collectFiles(const QList<QString> &paths) const
{
    QStringList files;
    for (const QString &path : paths) {
        if (m_stop)
            break;
        if (!QFileInfo(path).isDir() || ZRHelper::isDVDDir(path))
            files.append(path);
        else
            walkFolder(path, files);
    }
    return files;
}

// Without FollowSymlinks a link to a folder is never entered, so a link loop ends.
void QMediaFileLoader::walkFolder(const QString &folder, QStringList &files) const
{
    // Without QDir::System, FIFOs, sockets and devices are not listed; without QDir::Hidden,
    // hidden files are skipped too.
    QDirIterator it(folder, QStringList(), QDir::Files, QDirIterator::Subdirectories);
    while (!m_stop && it.hasNext()) {
        it.next();
        files.append(it.filePath());
    }
}

void QMediaFileLoader::probeFiles(const QStringList &files, const Report &report, const Found &found,
                                  bool playsFirst) const
{
    const int count = files.size();
    // The file played first is probed for the pages walked so far, the others whole.
    bool wholeLength = !playsFirst;
    for (int i = 0; i < count; ++i) {
        // A short pause between files keeps the dialog responsive; the first file goes at once.
        if (i > 0)
            ZrCommonInterface::Sleep(10000);
        if (m_stop)
            break;
        QString path = files.at(i);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Example: for the first of 4 files the report is "1/4" at 20 + 1*80/4 = 40 percent.
        report({path, QStringLiteral("%1/%2").arg(i + 1).arg(count), QStringLiteral("%1").arg(progress(i, count))});
        // Opening a FIFO would wait for a writer for ever.
        const QFileInfo info(path);
        // A path that does not exist still reaches the probe, which fails it.
        if (info.exists() && !info.isFile() && !info.isDir())
            continue;
        PlayItemInfo item;
        if (ZRHelper::getMediaInfo(path, &item, wholeLength)) {
            wholeLength = true;
            found(item);
        }
    }
}

double QMediaFileLoader::progress(int index, int count)
{
    // The last file always reaches 100: for index 3 of 4, 20 + 4*80/4 = 100.
    return TraversalStep + double((index + 1) * (100 - TraversalStep)) / count;
}

QString QMediaFileLoader::withUpperCasePatterns(const QString &filter)
{
    static const QRegularExpression group(QStringLiteral("\\(([^)]*)\\)"));
    QString result;
    int from = 0;
    QRegularExpressionMatchIterator it = group.globalMatch(filter);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Runs of spaces collapse, since the patterns are rejoined with single spaces.
        const QStringList given = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList patterns;
        for (const QString &pattern : given) {
            patterns.append(pattern);
            const QString upper = pattern.toUpper();
            // Example: "Video (*.mp4 *.MKV)" becomes "Video (*.mp4 *.MP4 *.MKV)"; the upper case
            // of *.MKV is already given, so it is not added twice.
            if (!given.contains(upper) && !patterns.contains(upper))
                patterns.append(upper);
        }
        result += filter.mid(from, match.capturedStart() - from);
        result += QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        from = match.capturedEnd();
    }
    // Text after the last group is copied unchanged.
    return result + filter.mid(from);
}
