#ifndef WINDOWMANAGER_H
#define WINDOWMANAGER_H

// A window manager on the test's X server, and what it says of the windows it manages. The manager is the one
// ZR_TEST_WINDOW_MANAGER names (a test runs once per manager that way), openbox otherwise. icewm comes with its
// taskbar, as on a user's desktop.
#include "waitforvalue.h"
#include "xtool.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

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

    // Starts the manager; true once it manages the screen, as it says on the root window, and for one with a
    // taskbar once the taskbar holds its strip of the screen. No session manager to talk to, and no compositing:
    // the test looks at stacking and focus.
    bool start(int timeout)
    {
        const QString program = QStandardPaths::findExecutable(name());
        if (program.isEmpty())
            return false;
        // Its own settings are the defaults, kept in memory: the test may have no session bus.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GSETTINGS_BACKEND", "memory");
        QStringList arguments;
        if (name() == "icewm") {
            if (!writeIcewmPreferences())
                return false;
            environment.insert("ICEWM_PRIVCFG", m_config.path());
        } else {
            arguments << "--sm-disable";
        }
        if (name() == "metacity")
            arguments << "--compositor=none";
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(timeout))
            return false;
        const auto managed = [](const QString &check) { return check.contains("window id"); };
        if (!managed(waitForValue([] { return rootProperty("_NET_SUPPORTING_WM_CHECK"); }, managed, timeout)))
            return false;
        if (!hasTaskbar())
            return true;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto reserved = [&](const QRect &area) { return area.isValid() && area != screen; };
        return reserved(waitForValue(&TestWindowManager::workArea, reserved, timeout));
    }

    // True for a manager that shows a taskbar of its own, which lists the windows it takes for tasks.
    static bool hasTaskbar() { return name() == "icewm"; }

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

    // The screen less the strips panels reserve, as the manager says; invalid until it says.
    static QRect workArea()
    {
        const QStringList values = rootProperty("_NET_WORKAREA").section('=', 1).split(',', Qt::SkipEmptyParts);
        if (values.size() < 4)
            return QRect();
        return QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt());
    }

private:
    static QString rootProperty(const QString &property)
    {
        return runXTool("xprop", {"-root", property}).value_or(QString());
    }

    // icewm's preferences, in a folder of the test's own (in its private home): quiet (no applets that poll the
    // system, no tray, no clock), with its taskbar at the bottom listing the windows, dialogs too, as by default.
    bool writeIcewmPreferences()
    {
        QFile preferences(m_config.filePath("preferences"));
        if (!m_config.isValid() || !preferences.open(QIODevice::WriteOnly))
            return false;
        preferences.write("ShowTaskBar=1\nTaskBarAtTop=0\nTaskBarAutoHide=0\nTaskBarShowWindows=1\n"
                          "TaskBarShowTransientWindows=1\nTaskBarShowClock=0\nTaskBarShowCPUStatus=0\n"
                          "TaskBarShowMEMStatus=0\nTaskBarShowNetStatus=0\nTaskBarShowMailboxStatus=0\n"
                          "TaskBarShowAPMStatus=0\nTaskBarShowAPMAuto=0\nTaskBarEnableSystemTray=0\n");
        return preferences.flush();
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
    QTemporaryDir m_config;
};

#endif
