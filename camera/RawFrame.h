#pragma once

#include "camera/BaseCamera.h"

#include <QByteArray>

#include <cstdint>

// A raw frame handed to a worker. `data` is a reference-counted buffer that
// the capture handed over and never writes again while anyone holds it (see
// CaptureDevice::takeFrame), so a worker may keep it as long as it needs.
struct RawFrame {
    QByteArray data; // at least `bytes` long
    int bytes = 0;
    int width = 0;
    int height = 0;
    int pixelFormat = PixFmtNV12;
    int64_t captureMs = -1; // when it was captured (the camera's clock, ms); -1 unknown
    // Frames the camera delivered after the read before this one that no
    // read took (the reader came late and a newer frame took their place).
    int missedBefore = 0;
    const uint8_t* constBytes() const { return reinterpret_cast<const uint8_t*>(data.constData()); }
};
