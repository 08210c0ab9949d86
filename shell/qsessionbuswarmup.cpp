/*
 * Opens the session bus connection on a thread that starts with the object and is joined when it
 * is destroyed.
 */
#include "shell/qsessionbuswarmup.h"

#include <QDBusConnection>

QSessionBusWarmup::QSessionBusWarmup() : m_thread([] { QDBusConnection::sessionBus(); })
{
}

QSessionBusWarmup::~QSessionBusWarmup()
{
    m_thread.join();
}
