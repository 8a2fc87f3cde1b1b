/*
 * Turns the window manager's WM_DELETE_WINDOW close request for a watched window into the queued
 * close action, but only while a modal dialog is open. The constructor interns both atoms on a
 * short connection of its own, and installs the filter only under xcb and only when both atoms
 * came back.
 */
#include "app/CloseRequestFilter.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

CloseRequestFilter::CloseRequestFilter(QObject* context, std::function<void()> onClose)
    : WatchedWindowsFilter(context, std::move(onClose)) {
    if (!onXcb())
        return;
    // Atoms are the server's: a short connection of our own names them.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (connection && !xcb_connection_has_error(connection)) {
        m_protocols = WatchedWindowsFilter::internAtom(connection, "WM_PROTOCOLS");
        m_delete = WatchedWindowsFilter::internAtom(connection, "WM_DELETE_WINDOW");
    }
    if (connection)
        xcb_disconnect(connection);
    if (m_protocols && m_delete)
        install();
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, long*) {
    if (eventType != "xcb_generic_event_t" || !m_delete)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as close requests are, so it is masked
    // off before the type test.
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
        return false;
    auto* request = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (request->format != 32 || request->type != m_protocols || request->data.data32[0] != m_delete)
        return false;
    // Without a modal dialog Qt delivers the close itself.
    if (!QApplication::activeModalWidget())
        return false;
    if (!watches(request->window))
        return false;
    // Returning true consumes the event, so Qt does not act on it as well.
    post();
    return true;
}
