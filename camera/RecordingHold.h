#pragma once

#include "camera/RawFrame.h"

#include <cstdint>
#include <deque>

// The frames a camera delivers between Record's click and the recorder's
// start. On the way between the two lie a size switch and the interface's
// events, which a busy machine stretches past a second: the frames wait
// here meanwhile, so that the file begins with the first frame captured
// after the click. A frame of another size than those held before it (the
// size switch of the click) lets go of them: the file begins with the first
// frame at the new size. At most five seconds of frames wait, within the
// memory frames waiting for the encoder may take; a frame past that, or one
// the system has no memory for, is left out, and the log says so once.
//
// Not thread-safe: the camera calls it on one thread or under its own lock.
class RecordingHold {
public:
    // Frames captured at fromMs or later (on the camera's clock) are kept
    // from now on; fps is the camera's rate (0 when unknown).
    void start(int64_t fromMs, double fps);
    bool holding() const { return m_fromMs >= 0; }
    // Keeps a copy of data (bytes long) when holding and captured in time.
    void offer(const uint8_t* data, int bytes, int width, int height, int64_t captureMs);
    // Keeps the frame itself, its buffer shared.
    void offer(const RawFrame& frame);
    // The frames kept, oldest first, of width x height; holding ends.
    std::deque<RawFrame> take(int width, int height);
    // Holding ends; what was kept is let go.
    void clear();

private:
    bool roomFor(const RawFrame& frame);
    void leaveOut();

    int64_t m_fromMs = -1;
    int m_maxFrames = 0;
    int64_t m_bytes = 0;
    int64_t m_maxBytes = 0;
    bool m_toldFull = false;
    std::deque<RawFrame> m_frames;
};
