#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// Repeats of the last picture of an H.264 stream without the encoder: a
// picture whose every block is skipped shows its reference unchanged, costs
// nothing to make, and lets a recorder that fell behind still give every
// tick of its file a picture of its own.
//
// The copy is a reference picture (the encoder's next picture then predicts
// from it, which holds the same pixels as the picture it was told of), so
// the pictures the encoder makes after it are renumbered past the copies
// since the last key frame. The copies use a parameter set of their own
// (plain variable-length coding, no weights, no deblocking), added to the
// stream's header.
//
// Bits: each copy carries filler up to one tick's share of the bit rate, so
// a constant-rate stream stays constant, less what the pictures before
// spent over their shares and have not paid back yet (a key frame): a key
// frame's second then carries its share also when copies follow the key
// frame. The encoder pays those bits back too, not knowing of the copies:
// its pictures that fall short meanwhile get filler for what the copies
// paid. The encoder's HRD buffer model knows nothing of the copies, so the
// stream declares no HRD timing: its sequence parameter set is written
// without, and the encoder's buffering-period and picture-timing messages
// become filler of the same size.
//
// Only streams of one reference picture, frame pictures and orders counted
// by frame number (what an encoder without B-frames writes) are repeated
// this way; start() says whether this one is. Everything is Annex B.
class H264Repeats {
public:
    // Reads the stream's parameter sets; tickBytes: a tick's share of the
    // bit rate. False: its pictures cannot be repeated this way, and nothing
    // else may be called.
    bool start(const uint8_t* header, int size, int tickBytes);
    // The stream's header, without HRD timing, with the copies' parameter
    // set added.
    QByteArray header() const { return m_header; }
    // One of the encoder's packets as the stream carries it: its pictures
    // renumbered past the copies, its timing messages turned to filler, and
    // filler for what copies paid back on its behalf.
    QByteArray fromEncoder(const uint8_t* data, int size);
    // A copy of the last picture, with filler up to its share.
    QByteArray copyOfLast();

private:
    QByteArray m_header;
    int m_frameNumBits = 0;
    int m_copiesPps = 0;
    int m_spsId = 0;
    int m_blocks = 0;              // macroblocks a picture
    int m_tickBytes = 0;
    uint32_t m_lastRefFrameNum = 0; // of the last reference picture written
    uint32_t m_shift = 0;           // copies since the last key frame
    int64_t m_over = 0;  // bytes the stream spent over its ticks' shares, not paid back yet
    int64_t m_owed = 0;  // bytes copies paid back that the encoder's pictures still pay back
    bool m_started = false;
};
