#ifndef WINDOWMANAGER_H
#define WINDOWMANAGER_H

// A window manager on the test's X server, and what it says of the windows it manages. The manager is the one
// ZR_TEST_WINDOW_MANAGER names (a test runs once per manager that way), openbox otherwise. icewm and fluxbox come
// with their taskbars, as on a user's desktop.
#include "waitforvalue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>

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
    bool start(int timeout) { return configure(timeout) && launch({}, timeout); }

    // Another run of the manager takes over from the running one, as a user's "--replace" does: true once it manages
    // the screen and the one it replaced has gone. False for a manager that cannot replace another (fluxbox).
    bool replace(int timeout)
    {
        if (!canReplace())
            return false;
        const std::unique_ptr<QProcess> replaced = std::move(m_process);
        return launch({"--replace"}, timeout, replaced.get());
    }

    static bool canReplace() { return name() != "fluxbox"; }

    // The manager ends at once, as one that crashes: the windows it managed stay on screen, without a manager.
    void kill()
    {
        resume();
        m_pid = 0;
        if (m_process) {
            m_process->kill();
            m_process->waitForFinished(180000);
        }
    }

    // True for a manager that shows a taskbar of its own, which lists the windows it takes for tasks.
    static bool hasTaskbar() { return name() == "icewm" || name() == "fluxbox"; }

    void stop()
    {
        resume();
        m_pid = 0;
        for (QProcess *process : {m_process.get(), &m_bus}) {
            if (!process || process->state() == QProcess::NotRunning)
                continue;
            // fluxbox's handler of TERM may hang: it is killed.
            if (process == m_process.get() && name() == "fluxbox")
                process->kill();
            else
                process->terminate();
            process->waitForFinished(180000);
        }
    }

    // The manager handles nothing from pause() to resume(), as one far behind on a busy machine; resume() may be
    // called from another thread while the test's own waits for the manager.
    void pause() { sendSignal(SIGSTOP); }
    void resume() { sendSignal(SIGCONT); }

    // Until the manager has handled every request the X server had before, touching no window it manages where it can
    // (a change of a window's states has icewm work out the window's layer anew, which would hide what a test looks
    // for): it is asked for the frame of a window of the test's own that is never mapped, and answers on that window
    // (EWMH). fluxbox answers that only for a window it manages: it is asked to add a state to the window and to take
    // it away again, and answers each in the window's states.
    static bool caughtUp(const QString &window, int timeout)
    {
        if (name() == "fluxbox") {
            const xcb_window_t id = xcb_window_t(window.toULong());
            const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
            for (const quint32 action : {1, 0}) {
                ask(id, "_NET_WM_STATE", {action, skipTaskbar, 0, 1});
                const auto answered = [&](bool skips) { return skips == bool(action); };
                if (!answered(waitForValue([&] { return values(id, "_NET_WM_STATE").contains(skipTaskbar); }, answered,
                                           timeout)))
                    return false;
            }
            return true;
        }
        static const xcb_window_t probe = [] {
            const xcb_window_t created = xcb_generate_id(connection());
            xcb_create_window(connection(), XCB_COPY_FROM_PARENT, created, root(), 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            return created;
        }();
        // A manager drops what comes in its first moments as it takes over from another (openbox): it is asked
        // again while no answer comes.
        const auto answered = [](int count) { return count == 4; };
        QElapsedTimer waited;
        waited.start();
        for (qint64 left = timeout; left > 0; left = timeout - waited.elapsed()) {
            xcb_delete_property(connection(), probe, atom("_NET_FRAME_EXTENTS"));
            ask(probe, "_NET_REQUEST_FRAME_EXTENTS", {});
            if (answered(waitForValue([&] { return values(probe, "_NET_FRAME_EXTENTS").size(); }, answered,
                                      int(std::min<qint64>(left, 3000)))))
                return true;
        }
        return false;
    }

    // The client windows the manager stacks, bottom first, as decimal ids.
    static QStringList stacking() { return windows(values(root(), "_NET_CLIENT_LIST_STACKING")); }

    // The window the manager has made the active one, empty when none.
    static QString activeWindow() { return windows(values(root(), "_NET_ACTIVE_WINDOW")).value(0); }

    // The states the manager gives the window (_NET_WM_STATE) by their names: "_NET_WM_STATE_FULLSCREEN", ...
    static QStringList states(const QString &window)
    {
        QStringList names;
        for (const quint32 atom : values(xcb_window_t(window.toULong()), "_NET_WM_STATE")) {
            xcb_get_atom_name_reply_t *reply =
                xcb_get_atom_name_reply(connection(), xcb_get_atom_name(connection(), atom), nullptr);
            if (reply)
                names << QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
            std::free(reply);
        }
        return names;
    }

    // True when the manager says it handles the state (fluxbox has no pager, and no skip-pager state).
    static bool supports(const char *state) { return values(root(), "_NET_SUPPORTED").contains(atom(state)); }

    // True when the manager stacks the window above the other one.
    static bool above(const QString &window, const QString &other)
    {
        const QStringList stack = stacking();
        return stack.contains(window) && stack.contains(other) && stack.indexOf(window) > stack.indexOf(other);
    }

    // Where the window lies on the screen, and its size; invalid when there is no such window.
    static QRect geometry(const QString &window)
    {
        const xcb_window_t id = xcb_window_t(window.toULong());
        xcb_get_geometry_reply_t *size =
            xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr);
        xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
            connection(), xcb_translate_coordinates(connection(), id, root(), 0, 0), nullptr);
        const QRect found = size && place ? QRect(place->dst_x, place->dst_y, size->width, size->height) : QRect();
        std::free(size);
        std::free(place);
        return found;
    }

    // True while the window is mapped, with every window it lies in.
    static bool viewable(const QString &window)
    {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection(), xcb_get_window_attributes(connection(), xcb_window_t(window.toULong())), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return mapped;
    }

    // The process the window says it belongs to (_NET_WM_PID), 0 when it says none.
    static qint64 process(const QString &window)
    {
        return values(xcb_window_t(window.toULong()), "_NET_WM_PID").value(0);
    }

    // The windows the X server draws over the window's frame where it lies, that are none of the process's (by the
    // _NET_WM_PID of the window or of one it frames): a desktop's panel over a full-screen window. Each as its id and
    // place.
    static QStringList drawnOver(const QString &window, qint64 process)
    {
        xcb_window_t frame = xcb_window_t(window.toULong());
        for (xcb_window_t parent = parentOf(frame); parent && parent != root(); parent = parentOf(frame))
            frame = parent;
        const QRect area = geometry(window);
        const QVector<xcb_window_t> stack = childrenOf(root());
        QStringList over;
        for (int index = stack.indexOf(frame) + 1; index > 0 && index < stack.size(); ++index) {
            const QString above = QString::number(stack[index]);
            const QRect place = geometry(above);
            if (viewable(above) && drawn(stack[index]) && place.intersects(area) && !belongsTo(stack[index], process, 3))
                over << QString("0x%1 at %2x%3+%4+%5").arg(stack[index], 0, 16).arg(place.width()).arg(place.height())
                            .arg(place.x()).arg(place.y());
        }
        return over;
    }

    // The screen less the strips panels reserve, as the manager says; invalid until it says.
    static QRect workArea()
    {
        const QVector<quint32> area = values(root(), "_NET_WORKAREA");
        if (area.size() < 4)
            return QRect();
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    }

private:
    // What every run of the manager is started with, made once.
    bool configure(int timeout)
    {
        if (!m_program.isEmpty())
            return true;
        const QString program = QStandardPaths::findExecutable(name());
        if (program.isEmpty())
            return false;
        // Its own settings are the defaults, kept in memory: the test may have no session bus.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("GSETTINGS_BACKEND", "memory");
        if (name() == "icewm") {
            if (!writeIcewmPreferences())
                return false;
            m_environment.insert("ICEWM_PRIVCFG", m_config.path());
        } else if (name() == "xfwm4") {
            if (!startBus(m_environment, timeout))
                return false;
            m_arguments << "--compositor=off" << "--sm-client-disable";
        } else if (name() == "fluxbox") {
            // A home of its own, where its overlay keeps it from setting the style's wallpaper: with no program for
            // that here, its wallpaper script puts a message in the middle of the screen, seconds later on a busy
            // machine, and the message takes the focus from the test's windows and lies over them.
            if (!writeFluxboxOverlay())
                return false;
            m_environment.insert("HOME", m_config.path());
            // What it says of every setting it lacks goes to a file.
            m_arguments << "-log" << m_config.filePath("fluxbox.log");
        } else {
            m_arguments << "--sm-disable";
        }
        if (name() == "metacity")
            m_arguments << "--compositor=none";
        m_program = program;
        return true;
    }

    // A run of the manager; true once it manages the screen, and for one with a taskbar once the taskbar holds its
    // strip of the screen. One that replaces another does once the other has gone. A manager that is gone leaves the
    // root naming its check window: it manages the screen once that window is there and names itself (EWMH).
    bool launch(const QStringList &extra, int timeout, QProcess *replaced = nullptr)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(m_environment);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(m_program, m_arguments + extra);
        if (!m_process->waitForStarted(timeout))
            return false;
        m_pid = pid_t(m_process->processId());
        if (replaced && !replaced->waitForFinished(timeout))
            return false;
        const auto managed = [](const QVector<quint32> &check) {
            return !check.isEmpty() && values(check[0], "_NET_SUPPORTING_WM_CHECK") == check;
        };
        if (!managed(waitForValue([] { return values(root(), "_NET_SUPPORTING_WM_CHECK"); }, managed, timeout)))
            return false;
        if (!hasTaskbar())
            return true;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto reserved = [&](const QRect &area) { return area.isValid() && area != screen; };
        return reserved(waitForValue(&TestWindowManager::workArea, reserved, timeout));
    }

    // A connection of the test's own to its X server, read as often as a wait looks: no tool is started for a look.
    static xcb_connection_t *connection()
    {
        static xcb_connection_t *const opened = xcb_connect(nullptr, nullptr);
        return opened;
    }

    static xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

    static xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection(), xcb_intern_atom(connection(), false, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    // A request about the window to the manager (EWMH): a client message to the root.
    static void ask(xcb_window_t window, const char *type, const QVector<quint32> &data)
    {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(type);
        for (int index = 0; index < data.size() && index < 5; ++index)
            message.data.data32[index] = data[index];
        xcb_send_event(connection(), false, root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(connection());
    }

    void sendSignal(int number)
    {
        if (m_pid > 0)
            ::kill(m_pid, number);
    }

    // xfwm4 reads its settings through xfconf, a service of the session bus: it gets a bus of its own, which the test
    // does not see, and the bus starts the service when asked.
    bool startBus(QProcessEnvironment &environment, int timeout)
    {
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(timeout)) {
        }
        const QByteArray address = m_bus.readLine().trimmed();
        if (address.isEmpty())
            return false;
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(address));
        environment.insert("NO_AT_BRIDGE", "1");
        return true;
    }

    // The 32-bit values of a window's property (windows, atoms, cardinals); none when it is not set.
    static QVector<quint32> values(xcb_window_t window, const char *property)
    {
        const xcb_atom_t name = atom(property);
        if (name == XCB_ATOM_NONE)
            return {};
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection(), xcb_get_property(connection(), false, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr);
        QVector<quint32> found;
        if (reply && reply->format == 32) {
            const auto *first = static_cast<const quint32 *>(xcb_get_property_value(reply));
            found = QVector<quint32>(first, first + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return found;
    }

    static xcb_window_t parentOf(xcb_window_t window)
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : 0;
        std::free(tree);
        return parent;
    }

    // Bottom first, as the X server stacks them.
    static QVector<xcb_window_t> childrenOf(xcb_window_t window)
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr);
        QVector<xcb_window_t> children;
        if (tree) {
            const xcb_window_t *first = xcb_query_tree_children(tree);
            children = QVector<xcb_window_t>(first, first + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return children;
    }

    // A window that shows something (not an input-only one).
    static bool drawn(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), window), nullptr);
        const bool output = attributes && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        std::free(attributes);
        return output;
    }

    // The window, or one it holds down to the depth (a frame holds the window it frames), says it is of the process.
    static bool belongsTo(xcb_window_t window, qint64 process, int depth)
    {
        if (values(window, "_NET_WM_PID").value(0) == process)
            return true;
        if (depth > 0)
            for (const xcb_window_t child : childrenOf(window))
                if (belongsTo(child, process, depth - 1))
                    return true;
        return false;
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

    // fluxbox's overlay in the home it gets, over every style: the wallpaper is left as it is, and no program is
    // run for it.
    bool writeFluxboxOverlay()
    {
        QFile overlay(m_config.filePath(".fluxbox/overlay"));
        if (!m_config.isValid() || !QDir(m_config.path()).mkpath(".fluxbox") || !overlay.open(QIODevice::WriteOnly))
            return false;
        overlay.write("background: unset\n");
        return overlay.flush();
    }

    // A window list as decimal ids, without the none (0) a manager may give.
    static QStringList windows(const QVector<quint32> &list)
    {
        QStringList ids;
        for (const quint32 window : list)
            if (window)
                ids << QString::number(window);
        return ids;
    }

    QString m_program;
    QStringList m_arguments;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    std::atomic<pid_t> m_pid{0};
    QProcess m_bus;
    QTemporaryDir m_config;
};

#endif
