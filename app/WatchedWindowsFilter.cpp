/*
 * Base for native event filters that act for a list of watched top-level widgets: a subclass
 * checks onXcb, interns its atoms, calls install, then matches an event's window with watches()
 * and queues the stored action with post(). Widgets are held through QPointer, so deleted ones
 * stop matching.
 */
#include "app/WatchedWindowsFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

WatchedWindowsFilter::WatchedWindowsFilter(QObject* context, std::function<void()> action)
    : m_context(context), m_action(std::move(action)) {}

WatchedWindowsFilter::~WatchedWindowsFilter() {
    // The filter may outlive the application object, so its presence is checked first.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WatchedWindowsFilter::onXcb() { return QGuiApplication::platformName() == "xcb"; }

void WatchedWindowsFilter::install() { QCoreApplication::instance()->installNativeEventFilter(this); }

quint32 WatchedWindowsFilter::internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

void WatchedWindowsFilter::watch(QWidget* window) {
    if (window && !m_windows.contains(window))
        m_windows.append(window);
}

bool WatchedWindowsFilter::watches(quint32 window) const {
    for (const QPointer<QWidget>& w : m_windows)
        if (w && w->internalWinId() == window)
            return true;
    return false;
}

void WatchedWindowsFilter::post() const {
    // Once the context object is gone the action is dropped rather than run.
    if (m_context)
        QTimer::singleShot(0, m_context, m_action);
}
