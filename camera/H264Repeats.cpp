#include "camera/H264Repeats.h"

#include <algorithm>
#include <utility>

namespace {

// A NAL unit's payload without the bytes that keep start codes out of it.
std::vector<uint8_t> unescape(const uint8_t* p, int n) {
    std::vector<uint8_t> out;
    out.reserve(size_t(n));
    int zeros = 0;
    for (int i = 0; i < n; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = p[i] == 0 ? zeros + 1 : 0;
        out.push_back(p[i]);
    }
    return out;
}

void appendEscaped(QByteArray& out, const std::vector<uint8_t>& rbsp) {
    int zeros = 0;
    for (const uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.append(char(3));
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.append(char(b));
    }
    if (!rbsp.empty() && rbsp.back() == 0)
        out.append(char(3)); // a unit never ends on a zero byte
}

class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& b) : m_b(b) {}
    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const size_t byte = m_pos >> 3;
            if (byte >= m_b.size()) {
                m_bad = true;
                return 0;
            }
            v = v << 1 | ((m_b[byte] >> (7 - (m_pos & 7))) & 1);
            ++m_pos;
        }
        return v;
    }
    uint32_t ue() {
        int zeros = 0;
        while (bits(1) == 0 && !m_bad)
            if (++zeros > 31) {
                m_bad = true;
                return 0;
            }
        return (uint32_t(1) << zeros) - 1 + bits(zeros);
    }
    size_t pos() const { return m_pos; }
    bool bad() const { return m_bad; }

private:
    const std::vector<uint8_t>& m_b;
    size_t m_pos = 0;
    bool m_bad = false;
};

class BitWriter {
public:
    void bits(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if ((m_n & 7) == 0)
                m_b.push_back(0);
            m_b.back() |= uint8_t(((v >> i) & 1) << (7 - (m_n & 7)));
            ++m_n;
        }
    }
    void ue(uint32_t v) {
        int len = 0;
        while ((v + 1) >> (len + 1))
            ++len;
        bits(0, len);
        bits(v + 1, len + 1);
    }
    // The stop bit and the zeros up to the byte's end.
    std::vector<uint8_t> finish() {
        bits(1, 1);
        return std::move(m_b);
    }

private:
    std::vector<uint8_t> m_b;
    size_t m_n = 0;
};

// The NAL units of an Annex B buffer: [start, end) of each unit's bytes
// (header included, start code excluded).
std::vector<std::pair<int, int>> units(const uint8_t* p, int n) {
    std::vector<std::pair<int, int>> out;
    int start = -1;
    for (int i = 0; i + 2 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (start >= 0) {
                int end = i;
                while (end > start && p[end - 1] == 0)
                    --end; // the leading zero of a four-byte start code
                out.emplace_back(start, end);
            }
            start = i + 3;
            i += 2;
        }
    }
    if (start >= 0 && start < n)
        out.emplace_back(start, n);
    return out;
}

void appendUnit(QByteArray& out, uint8_t header, const std::vector<uint8_t>& rbsp) {
    out.append("\0\0\0\1", 4);
    out.append(char(header));
    appendEscaped(out, rbsp);
}

// Reads a parameter set while writing it out again, field by field.
class Rewriter {
public:
    explicit Rewriter(const std::vector<uint8_t>& in) : r(in) {}
    uint32_t u(int n) {
        const uint32_t v = r.bits(n);
        w.bits(v, n);
        return v;
    }
    uint32_t ue() {
        const uint32_t v = r.ue();
        w.ue(v);
        return v;
    }
    BitReader r;
    BitWriter w;
};

void skipHrd(BitReader& r) {
    const uint32_t cpbs = r.ue() + 1;
    r.bits(8); // bit rate and buffer size scales
    for (uint32_t i = 0; i < cpbs && i < 32 && !r.bad(); ++i) {
        r.ue();
        r.ue();
        r.bits(1);
    }
    r.bits(20); // the lengths of the delays, and of the time offset
}

// True for an SEI unit whose messages are all buffering periods or picture
// timings: what a stream that declares no HRD timing does not carry.
bool onlyTiming(const uint8_t* p, int n) {
    const std::vector<uint8_t> rbsp = unescape(p, n);
    size_t at = 0;
    bool any = false;
    while (at < rbsp.size() && !(rbsp[at] == 0x80 && at + 1 == rbsp.size())) {
        uint32_t type = 0, size = 0;
        while (at < rbsp.size() && rbsp[at] == 0xff)
            type += rbsp[at++];
        if (at >= rbsp.size())
            return false;
        type += rbsp[at++];
        while (at < rbsp.size() && rbsp[at] == 0xff)
            size += rbsp[at++];
        if (at >= rbsp.size())
            return false;
        size += rbsp[at++];
        if (type > 1)
            return false;
        any = true;
        at += size;
    }
    return any && at < rbsp.size();
}

// A filler unit of `bytes` in all, start code included (at least 6).
void appendFiller(QByteArray& out, int64_t bytes) {
    out.append("\0\0\0\1\x0c", 5);
    out.append(QByteArray(int(std::max<int64_t>(0, bytes - 6)), char(0xff)));
    out.append(char(0x80));
}

} // namespace

bool H264Repeats::start(const uint8_t* header, int size, int tickBytes) {
    m_started = false;
    if (!header || size <= 0 || tickBytes <= 0)
        return false;
    bool haveSps = false;
    int ppsIds = 0; // bit i: a parameter set of that number is taken
    QByteArray out;
    for (const auto& [s, e] : units(header, size)) {
        if (e - s < 2)
            continue;
        const int type = header[s] & 31;
        const std::vector<uint8_t> rbsp = unescape(header + s + 1, e - s - 1);
        if (type == 7 && !haveSps) {
            // Written out again as it is, but for its HRD timing: the copies
            // take a share of the bits the encoder's buffer model does not
            // know of, so the stream declares none (its filler still keeps
            // the rate constant), and no picture carries a timing message.
            Rewriter x(rbsp);
            const uint32_t profile = x.u(8);
            x.u(16); // constraints, level
            m_spsId = int(x.ue());
            if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
                profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
                profile == 139 || profile == 134 || profile == 135) {
                if (x.ue() == 3)
                    x.u(1); // separate colour planes
                x.ue();
                x.ue();  // bit depths
                x.u(1);  // transform bypass
                if (x.u(1))
                    return false; // scaling matrices: not read here
            }
            m_frameNumBits = int(x.ue()) + 4;
            // Orders that follow the frame number, and one reference: the
            // copy then sits in the encoder's reference place exactly.
            if (x.ue() != 2 || x.ue() != 1)
                return false;
            x.u(1); // gaps allowed
            const uint32_t w = x.ue() + 1, h = x.ue() + 1;
            if (x.u(1) != 1 || x.r.bad() || m_frameNumBits > 16)
                return false; // fields
            m_blocks = int(w * h);
            x.u(1); // direct 8x8 inference
            if (x.u(1))
                for (int i = 0; i < 4; ++i)
                    x.ue(); // cropping
            if (x.u(1)) {
                if (x.u(1) && x.u(8) == 255)
                    x.u(32); // sample aspect ratio
                if (x.u(1))
                    x.u(1); // overscan
                if (x.u(1)) {
                    x.u(4); // video format, range
                    if (x.u(1))
                        x.u(24); // colour description
                }
                if (x.u(1)) {
                    x.ue(); // chroma sample locations
                    x.ue();
                }
                if (x.u(1)) {
                    x.u(32); // timing
                    x.u(32);
                    x.u(1);
                }
                const bool nal = x.r.bits(1);
                if (nal)
                    skipHrd(x.r);
                const bool vcl = x.r.bits(1);
                if (vcl)
                    skipHrd(x.r);
                if (nal || vcl)
                    x.r.bits(1); // low delay
                x.r.bits(1);     // picture structure in the timing message
                x.w.bits(0, 3);  // no NAL HRD, no VCL HRD, no picture structure
                if (x.u(1)) {
                    x.u(1); // motion vectors over picture boundaries
                    for (int i = 0; i < 6; ++i)
                        x.ue();
                }
            }
            if (x.r.bad())
                return false;
            appendUnit(out, header[s], x.w.finish());
            haveSps = true;
            continue;
        }
        if (type == 8) {
            BitReader r(rbsp);
            const uint32_t id = r.ue();
            if (id < 31)
                ppsIds |= 1 << id;
        }
        out.append("\0\0\0\1", 4);
        out.append(reinterpret_cast<const char*>(header + s), e - s);
    }
    if (!haveSps)
        return false;
    m_copiesPps = 0;
    while (ppsIds & (1 << m_copiesPps))
        ++m_copiesPps;
    BitWriter w;
    w.ue(uint32_t(m_copiesPps));
    w.ue(uint32_t(m_spsId));
    w.bits(0, 1); // variable-length coding
    w.bits(0, 1); // no bottom field order
    w.ue(0);      // one slice group
    w.ue(0);      // one reference in each list
    w.ue(0);
    w.bits(0, 1); // no weights
    w.bits(0, 2);
    w.ue(0); // quantisers 26 and no chroma offset (each se 0)
    w.ue(0);
    w.ue(0);
    w.bits(1, 1); // the slice says the deblocking filter is off
    w.bits(0, 1);
    w.bits(0, 1);
    m_header = out;
    appendUnit(m_header, 0x68, w.finish());
    m_tickBytes = tickBytes;
    m_lastRefFrameNum = 0;
    m_shift = 0;
    m_over = 0;
    m_owed = 0;
    m_started = true;
    return true;
}

QByteArray H264Repeats::fromEncoder(const uint8_t* data, int size) {
    if (!m_started)
        return QByteArray();
    const uint32_t wrap = uint32_t(1) << m_frameNumBits;
    QByteArray out;
    out.reserve(size + 64);
    int64_t filler = 0; // bytes turned into filler
    for (const auto& [s, e] : units(data, size)) {
        const uint8_t head = data[s];
        const int type = head & 31;
        if (type == 6 && onlyTiming(data + s + 1, e - s - 1)) {
            filler += 4 + (e - s); // the rate stays as the encoder made it
            continue;
        }
        if (type == 5) {
            m_shift = 0; // numbers start over at a key frame
            m_lastRefFrameNum = 0;
        }
        if (type != 1) {
            out.append("\0\0\0\1", 4);
            out.append(reinterpret_cast<const char*>(data + s), e - s);
            continue;
        }
        std::vector<uint8_t> rbsp = unescape(data + s + 1, e - s - 1);
        BitReader r(rbsp);
        r.ue();
        r.ue();
        r.ue();
        const size_t at = r.pos();
        const uint32_t num = (r.bits(m_frameNumBits) + m_shift) % wrap;
        for (int i = 0; i < m_frameNumBits; ++i) {
            const size_t bit = at + size_t(i);
            const uint8_t mask = uint8_t(0x80 >> (bit & 7));
            if ((num >> (m_frameNumBits - 1 - i)) & 1)
                rbsp[bit >> 3] |= mask;
            else
                rbsp[bit >> 3] &= uint8_t(~mask);
        }
        if (head & 0x60)
            m_lastRefFrameNum = num;
        out.append("\0\0\0\1", 4);
        out.append(char(head));
        appendEscaped(out, rbsp);
    }
    // A picture that falls short of its share while copies paid back bits
    // for the encoder (which pays them back itself, not knowing) is filled
    // up to it: the bits are not paid back twice.
    if (size < m_tickBytes && m_owed > 0) {
        const int64_t pay = std::min<int64_t>(m_tickBytes - size, m_owed);
        m_owed -= pay;
        filler += pay;
    }
    if (filler > 0)
        appendFiller(out, std::max<int64_t>(filler, 6));
    m_over = std::max<int64_t>(0, m_over + out.size() - m_tickBytes);
    return out;
}

QByteArray H264Repeats::copyOfLast() {
    if (!m_started)
        return QByteArray();
    const uint32_t num = (m_lastRefFrameNum + 1) % (uint32_t(1) << m_frameNumBits);
    BitWriter w;
    w.ue(0); // the first block
    w.ue(5); // P, as every slice of the picture
    w.ue(uint32_t(m_copiesPps));
    w.bits(num, m_frameNumBits);
    w.bits(0, 1); // the parameter set's one reference
    w.bits(0, 1); // the list as it stands
    w.bits(0, 1); // references marked by the sliding window
    w.ue(0);      // quantiser delta 0 (se)
    w.ue(1);      // no deblocking
    w.ue(uint32_t(m_blocks)); // every block skipped
    QByteArray out;
    appendUnit(out, 0x41, w.finish());
    m_lastRefFrameNum = num;
    ++m_shift;
    // Filler up to the tick's share, less what the pictures before spent
    // over theirs (a key frame): the copy pays it back, so that the second
    // still carries its share.
    const int64_t want = m_tickBytes - m_over;
    if (want - out.size() >= 6)
        appendFiller(out, want - out.size());
    const int64_t paid = std::min<int64_t>(m_over, std::max<int64_t>(0, m_tickBytes - out.size()));
    m_over -= paid;
    m_owed += paid;
    return out;
}
