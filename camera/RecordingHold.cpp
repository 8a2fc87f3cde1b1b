/*
 * Frames captured from the start time on are held until they are taken: start sets the window and
 * its frame and byte limits; both offers pass roomFor, which drops the held frames when the size
 * changes and refuses frames past either limit; take hands back the frames of one size and ends
 * holding. The warning about a full hold is logged at most once per start.
 */
#include "camera/RecordingHold.h"

#include "camera/ThreadVideo.h"
#include "platform/MemoryRefusal.h"

#include <QDebug>

#include <cmath>

namespace {
constexpr int kHoldSeconds = 5;
// A camera that states no rate is held as one of 60 frames a second.
constexpr double kUnknownFps = 60;
} // namespace

void RecordingHold::start(int64_t fromMs, double fps) {
    clear();
    m_fromMs = fromMs;
    // At 30 frames a second this allows ceil(5 × 30) = 150 frames; with an unknown rate, 300.
    m_maxFrames = int(std::ceil(kHoldSeconds * (fps > 0 ? fps : kUnknownFps)));
    m_maxBytes = ThreadVideo::waitingFramesBytes();
    m_toldFull = false;
}

void RecordingHold::leaveOut() {
    if (!m_toldFull)
        qWarning().noquote() << "Recording: the frames since Record fill what may wait for the recorder's start ("
                             << m_frames.size() << "frames); later ones are left out until it starts";
    m_toldFull = true;
}

bool RecordingHold::roomFor(const RawFrame& frame) {
    if (!holding() || frame.captureMs < m_fromMs || frame.bytes <= 0)
        return false;
    if (!m_frames.empty() && (m_frames.back().width != frame.width || m_frames.back().height != frame.height)) {
        m_frames.clear();
        m_bytes = 0;
    }
    // The check uses the frame's stated bytes, so a frame is refused before any copy is made.
    if (int(m_frames.size()) >= m_maxFrames || m_bytes + frame.bytes > m_maxBytes) {
        leaveOut();
        return false;
    }
    return true;
}

void RecordingHold::offer(const RawFrame& frame) {
    if (!roomFor(frame))
        return;
    m_frames.push_back(frame);
    m_bytes += frame.bytes;
}

void RecordingHold::offer(const uint8_t* data, int bytes, int width, int height, int64_t captureMs) {
    RawFrame frame;
    frame.bytes = bytes;
    frame.width = width;
    frame.height = height;
    frame.captureMs = captureMs;
    if (!data || !roomFor(frame))
        return;
    // A copy the system has no memory for counts as full and is logged the same way.
    if (!MemoryRefusal::within([&] { frame.data = QByteArray(reinterpret_cast<const char*>(data), bytes); })) {
        leaveOut();
        return;
    }
    m_frames.push_back(std::move(frame));
    m_bytes += bytes;
}

// Frames of any other size are dropped here, and clear ends holding.
std::deque<RawFrame> RecordingHold::take(int width, int height) {
    std::deque<RawFrame> kept;
    for (RawFrame& frame : m_frames)
        if (frame.width == width && frame.height == height)
            kept.push_back(std::move(frame));
    clear();
    return kept;
}

void RecordingHold::clear() {
    m_frames.clear();
    m_bytes = 0;
    m_fromMs = -1;
}
