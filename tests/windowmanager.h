#ifndef WINDOWMANAGER_H
#define WINDOWMANAGER_H

// A window manager on the test's X server, and what it says of the windows it manages. The manager is the one
// ZR_TEST_WINDOW_MANAGER names (a test runs once per manager that way), openbox otherwise.
#include "waitforvalue.h"
#include "xtool.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

class TestWindowManager
{
public:
    TestWindowManager() = default;
    ~TestWindowManager() { stop(); }
    TestWindowManager(const TestWindowManager &) = delete;
    TestWindowManager &operator=(const TestWindowManager &) = delete;

    static QString name()
    {
        const QString named = qEnvironmentVariable("ZR_TEST_WINDOW_MANAGER");
        return named.isEmpty() ? QStringLiteral("openbox") : named;
    }

    // Starts the manager; true once it manages the screen, as it says on the root window. No session
    // manager to talk to, and no compositing: the test looks at stacking and focus.
    bool start(int timeout)
    {
        const QString program = QStandardPaths::findExecutable(name());
        if (program.isEmpty())
            return false;
        QStringList arguments{"--sm-disable"};
        if (name() == "metacity")
            arguments << "--compositor=none";
        // Its own settings are the defaults, kept in memory: the test may have no session bus.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GSETTINGS_BACKEND", "memory");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(timeout))
            return false;
        const auto managed = [](const QString &check) { return check.contains("window id"); };
        return managed(waitForValue([] { return rootProperty("_NET_SUPPORTING_WM_CHECK"); }, managed, timeout));
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(180000);
    }

    // The client windows the manager stacks, bottom first, as decimal ids.
    static QStringList stacking() { return windows(rootProperty("_NET_CLIENT_LIST_STACKING")); }

    // The window the manager has made the active one, empty when none.
    static QString activeWindow() { return windows(rootProperty("_NET_ACTIVE_WINDOW")).value(0); }

    // True when the manager stacks the window above the other one.
    static bool above(const QString &window, const QString &other)
    {
        const QStringList stack = stacking();
        return stack.contains(window) && stack.contains(other) && stack.indexOf(window) > stack.indexOf(other);
    }

private:
    static QString rootProperty(const QString &property)
    {
        return runXTool("xprop", {"-root", property}).value_or(QString());
    }

    // The ids of a window list as xprop writes it ("... window id # 0x400005, 0x400052").
    static QStringList windows(const QString &property)
    {
        QStringList ids;
        for (const QString &id : property.section('#', 1).split(',', Qt::SkipEmptyParts))
            if (const ulong value = id.trimmed().toULong(nullptr, 16))
                ids << QString::number(value);
        return ids;
    }

    QProcess m_process;
};

#endif
