#include "app/StackingWatch.h"

#include "app/WatchedWindowsFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The windows of a WINDOW property as the reply holds them; empty for none.
QVector<quint32> windows(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    QVector<quint32> list;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        const auto* ids = static_cast<const quint32*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list.append(ids[i]);
    }
    std::free(reply);
    return list;
}

} // namespace

StackingWatch::StackingWatch(QWidget* lower, QWidget* upper, std::function<void()> onAbove)
    : m_lower(lower), m_upper(upper), m_onAbove(std::move(onAbove)) {
    if (QGuiApplication::platformName() != "xcb")
        return;
    // Qt's connection already hears of the root window's property changes;
    // one of our own reads the properties, a short round trip each.
    int screen = 0;
    m_connection = xcb_connect(nullptr, &screen);
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screen && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (screens.rem)
        m_root = screens.data->root;
    m_stacking = WatchedWindowsFilter::internAtom(m_connection, "_NET_CLIENT_LIST_STACKING");
    m_active = WatchedWindowsFilter::internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    if (m_root && m_stacking && m_active)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

StackingWatch::~StackingWatch() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool StackingWatch::nativeEventFilter(const QByteArray& eventType, void* message, long*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
    if (notify->window != m_root || (notify->atom != m_stacking && notify->atom != m_active))
        return false;
    // A restack rewrites both, and a burst of them is read once, as it ends.
    if (!m_queued && m_lower) {
        m_queued = true;
        QTimer::singleShot(0, m_lower, [this] {
            m_queued = false;
            check();
        });
    }
    return false;
}

void StackingWatch::check() {
    if (!m_lower || !m_upper)
        return;
    const xcb_get_property_cookie_t stacking =
        xcb_get_property(m_connection, 0, m_root, m_stacking, XCB_ATOM_WINDOW, 0, 4096);
    const xcb_get_property_cookie_t active =
        xcb_get_property(m_connection, 0, m_root, m_active, XCB_ATOM_WINDOW, 0, 1);
    const QVector<quint32> order = windows(m_connection, stacking); // bottom to top
    const QVector<quint32> focused = windows(m_connection, active);
    const int lower = order.indexOf(quint32(m_lower->internalWinId()));
    const int upper = order.indexOf(quint32(m_upper->internalWinId()));
    if (lower < 0 || upper < 0)
        return;
    if (lower < upper) {
        m_actedOrder.clear();
        return;
    }
    // Once for each order and active window: the raise onAbove asks for
    // comes back as an order with the upper window on top, or as the same
    // order when the window manager kept it, which is not asked again.
    const quint32 activeWindow = focused.isEmpty() ? 0 : focused.first();
    if (order == m_actedOrder && activeWindow == m_actedActive)
        return;
    m_actedOrder = order;
    m_actedActive = activeWindow;
    m_onAbove();
}
