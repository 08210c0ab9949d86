#ifndef QGLDRIVERWARMUP_H
#define QGLDRIVERWARMUP_H

#include <thread>

// Loads the X server's OpenGL driver on a thread of its own while the windows are built: the first
// window the main thread maps would otherwise wait for the driver (with a software renderer, a
// compiler library) to be loaded and linked. Does nothing off X11. The driver stays loaded while
// this object lives.
class QGlDriverWarmup
{
public:
    QGlDriverWarmup();
    ~QGlDriverWarmup();

    QGlDriverWarmup(const QGlDriverWarmup &) = delete;
    QGlDriverWarmup &operator=(const QGlDriverWarmup &) = delete;

private:
    void load();

    std::thread m_thread;
    // The thread's own display connection; the driver is bound to it.
    void *m_display = nullptr;
};

#endif
