#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>

struct xcb_connection_t;

// The window manager's stacking of two of the program's top-level windows,
// read each time it tells of a change (it rewrites the root window's
// _NET_CLIENT_LIST_STACKING or _NET_ACTIVE_WINDOW): it may bring the lower
// window forward without a word to the program (a task switcher's raise, a
// click in a taskbar, an activation it hands straight on to a modal box).
// Without a window manager nobody writes those properties and it does
// nothing; elsewhere than under xcb it is never installed.
class StackingWatch : public QAbstractNativeEventFilter {
public:
    // onAbove runs (queued on `lower`) when the window manager has stacked
    // `lower` above `upper`.
    StackingWatch(QWidget* lower, QWidget* upper, std::function<void()> onAbove);
    ~StackingWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    void check();

    QPointer<QWidget> m_lower;
    QPointer<QWidget> m_upper;
    std::function<void()> m_onAbove;
    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_stacking = 0;
    quint32 m_active = 0;
    bool m_queued = false;
    // The order and active window onAbove last ran for: the window manager
    // rewrites the order after each raise, also one it could not carry out
    // (it keeps a focused window that fills the screen above the others).
    QVector<quint32> m_actedOrder;
    quint32 m_actedActive = 0;
};
