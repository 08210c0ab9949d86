#ifndef XTOOL_H
#define XTOOL_H

// The X tools a test drives and reads the X server with (xdotool, xprop).
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// What the tool writes, nothing when it fails. A tool that walks the windows (xdotool search) ends with an X
// error when one of them is destroyed meanwhile, which says nothing of the windows looked for: such a run is
// made again.
inline std::optional<QString> runXTool(const QString &program, const QStringList &arguments)
{
    for (int run = 0; run < 20; ++run) {
        QProcess tool;
        tool.start(program, arguments);
        if (!tool.waitForFinished(180000) || tool.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        if (tool.exitCode() == 0)
            return QString::fromLatin1(tool.readAllStandardOutput());
        if (!tool.readAllStandardError().contains("X Error"))
            return std::nullopt;
    }
    return std::nullopt;
}

#endif
