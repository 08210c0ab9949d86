#ifndef QSESSIONBUSWARMUP_H
#define QSESSIONBUSWARMUP_H

#include <thread>

// Connects to the session bus on a thread of its own while the windows are built. The first widget
// that shows text asks the bus for the accessibility service, and where no session bus runs the bus
// library starts one first: the main thread would wait for that. Later users share the connection.
class QSessionBusWarmup
{
public:
    QSessionBusWarmup();
    ~QSessionBusWarmup();

    QSessionBusWarmup(const QSessionBusWarmup &) = delete;
    QSessionBusWarmup &operator=(const QSessionBusWarmup &) = delete;

private:
    std::thread m_thread;
};

#endif
