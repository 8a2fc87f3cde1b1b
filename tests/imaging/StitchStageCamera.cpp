/*
 * Stands in for a camera over a moving stage: each snapshot hands the hub a picture through the
 * event loop, never at once. Mode 4 gives the flat field, and any other mode gives a pan frame,
 * chosen either by the count of snapshots or, when a frame rate is set, by the time since the
 * first snapshot. An empty pan delivers nothing.
 */
#include "StitchStageCamera.h"

#include "app/hub/MessagePassing.h"
#include "platform/MemoryRefusal.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

void StitchStageCamera::snapImage(QString, int mode, bool, bool, QColor, int, int) {
    MessagePassing* hub = MessagePassing::instance();
    if (mode == 4) {
        QTimer::singleShot(0, hub, [hub, f = flat] { hub->pinJieYinYingImage(f); });
        return;
    }
    if (pan.empty())
        return;
    int index = snaps++;
    int waitMs = 0;
    if (fps > 0.0) {
        if (!m_clock.isValid())
            m_clock.start();
        // Waits for the next frame boundary and picks the frame shown then. For example, fps 10
        // gives a period of 100 ms; at 250 ms the next boundary is 300, so the index is 3 / repeat
        // and the wait is 50 ms.
        const double period = 1000.0 / fps, now = double(m_clock.elapsed());
        const double next = std::ceil(now / period) * period;
        index = int(next / period) / std::max(1, repeat);
        waitMs = int(next - now);
    }
    const StitchPanFrame& f = pan[size_t(std::min<int>(index, int(pan.size()) - 1))];
    const QImage image =
        QImage(f.image.data, f.image.cols, f.image.rows, int(f.image.step), QImage::Format_RGB888).copy();
    if (savingThread) {
        QThread* saver = QThread::create([hub, image] { hub->pinJieImage(image); });
        QObject::connect(saver, &QThread::finished, saver, &QObject::deleteLater);
        if (!MemoryRefusal::start(*saver)) {
            delete saver;
            QTimer::singleShot(0, hub, [hub] { hub->pinJieImage(QImage()); });
        }
        return;
    }
    QTimer::singleShot(waitMs, hub, [hub, image] { hub->pinJieImage(image); });
}
