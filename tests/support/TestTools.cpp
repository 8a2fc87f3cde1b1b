/*
 * Shared helpers for the test programs: checks of decoded pictures and a noise picture to encode,
 * pinning to one core, limits on address space, threads and descriptors, heap and thread counts,
 * rerunning a Qt Test row in a child process, running outside tools (a Python reader, getfacl,
 * setfacl), and a folder with another user's link. Most functions stand alone. OnOneCore,
 * ProcessAtLimit and FifoWatch change process state for their lifetime and undo or stop it at
 * destruction; ProcessAtLimit also on end(). runRowInChild and runRowInChildUnderLimit share one
 * body and differ only in the environment they give the child.
 */
#include "tests/support/TestTools.h"

#include <QJsonDocument>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <malloc.h>
#include <unistd.h>

void expectBars(const uint8_t* rgb, int width, int height, const QVector<QColor>& bars, int tolerance) {
    for (int i = 0; i < bars.size(); ++i) {
        for (int y : {height / 4, height / 2, 3 * height / 4}) {
            // The centre of bar i: with 4 bars over width 400, bar 1 gives 3*400/8 = 150, the
            // middle of 100..200.
            const int x = (2 * i + 1) * width / (2 * bars.size());
            // Three bytes a pixel and no row padding, so rows must be packed at exactly width*3
            // bytes.
            const uint8_t* p = rgb + (size_t(y) * width + x) * 3;
            EXPECT_NEAR(p[0], bars[i].red(), tolerance) << "bar " << i << " y " << y;
            EXPECT_NEAR(p[1], bars[i].green(), tolerance) << "bar " << i << " y " << y;
            EXPECT_NEAR(p[2], bars[i].blue(), tolerance) << "bar " << i << " y " << y;
        }
    }
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    // hardware_concurrency may answer 0, hence at least 1.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

OnOneCore::OnOneCore() {
    // m_all is the set the destructor restores; on failure m_ok stays false and nothing is
    // restored.
    if (sched_getaffinity(0, sizeof m_all, &m_all) != 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    // The loop stops once one bit is set, so `one` holds the lowest-numbered core allowed.
    for (int c = 0; c < CPU_SETSIZE && !CPU_COUNT(&one); ++c)
        if (CPU_ISSET(c, &m_all))
            CPU_SET(c, &one);
    // Pid 0 is the calling thread only: threads started later inherit this set, threads already
    // running keep theirs.
    m_ok = sched_setaffinity(0, sizeof one, &one) == 0;
}

OnOneCore::~OnOneCore() {
    if (m_ok)
        sched_setaffinity(0, sizeof m_all, &m_all);
}

QJsonObject readBack(const QString& kind, const QString& path) {
    QProcess p;
    p.start("/usr/bin/python3",
            {qEnvironmentVariable("SEVRIN_SOURCE_DIR", SEVRIN_SOURCE_DIR) + "/tests/support/read_back.py",
             kind, path});
    // A reader still running after 60 s becomes an error object like any other failure.
    if (!p.waitForFinished(60000))
        return {{"error", "the reader did not finish"}};
    const QJsonDocument answer = QJsonDocument::fromJson(p.readAllStandardOutput());
    // Anything but a JSON object, empty output from a failed start included, is reported with the
    // reader's error output.
    if (!answer.isObject())
        return {{"error", QString::fromLocal8Bit(p.readAllStandardError())}};
    return answer.object();
}

QImage noisePicture(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A linear congruential step modulo 2^32 by unsigned wrap: the same seed always gives
            // the same picture.
            seed = seed * 1664525u + 1013904223u;
            // The top three bytes of the state become red, green and blue; the low byte, the least
            // random, is unused.
            image.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255));
        }
    return image;
}

// Each entry of /proc/self/task is one thread of this process.
int threadCount() { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

bool threadsDownTo(int count) {
    const QDeadlineTimer deadline(10000);
    while (threadCount() > count)
        if (deadline.hasExpired())
            return false;
        else
            QThread::msleep(2);
    return true;
}

bool limitAddressSpace(unsigned long long more) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The first field of statm is the whole mapping in pages; unread or unparsed, pages stays
        // 0 and setrlimit is never called.
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    // For example 50000 pages of 4096 bytes plus more = 1048576 gives 205848576 bytes, set as both
    // soft and hard limit.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGE_SIZE)) + rlim_t(more);
    const rlimit as{limit, limit};
    return pages > 0 && setrlimit(RLIMIT_AS, &as) == 0;
}

ProcessAtLimit::ProcessAtLimit(Limit limit, int room) : m_resource(limit == Threads ? RLIMIT_NPROC : RLIMIT_NOFILE) {
    rlimit now{};
    if (getrlimit(m_resource, &now) != 0)
        return;
    m_soft = now.rlim_cur;
    m_hard = now.rlim_max;
    // The soft limit defaults to 1; the hard limit is kept, so end() can raise the soft one back.
    rlimit at{1, now.rlim_max};
    if (room > 0)
        at.rlim_cur = rlim_t(threadCount() + room);
    if (limit == Files) {
        // dup(0) returns the lowest free descriptor; with 0..5 open it is 6, and a soft limit of 6
        // refuses any new descriptor. This overrides room.
        const int lowestFree = dup(0);
        close(lowestFree);
        at.rlim_cur = rlim_t(lowestFree);
    }
    // Root is not held to RLIMIT_NPROC, so the process becomes nobody, keeping saved uid 0 for
    // end() to return to.
    m_asNobody = limit == Threads && geteuid() == 0;
    // The limit is set first; if it fails, the uid is not changed.
    m_on = setrlimit(m_resource, &at) == 0 && (!m_asNobody || setresuid(65534, 65534, 0) == 0);
}

void ProcessAtLimit::end() {
    if (m_asNobody)
        setresuid(0, 0, 0);
    const rlimit back{rlim_t(m_soft), rlim_t(m_hard)};
    // Both are zero after end() has run, so the destructor's call after an explicit end() sets
    // nothing.
    if (m_soft || m_hard)
        setrlimit(m_resource, &back);
    m_asNobody = m_on = false;
    m_soft = m_hard = 0;
}

// GCC names the sanitizer in a macro of its own; Clang answers __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEVRIN_TEST_SANITIZER "AddressSanitizer"
#elif __has_feature(thread_sanitizer)
#define SEVRIN_TEST_SANITIZER "ThreadSanitizer"
#endif
#endif
#if !defined(SEVRIN_TEST_SANITIZER) && defined(__SANITIZE_ADDRESS__)
// Consulted only when __has_feature named no sanitizer.
#define SEVRIN_TEST_SANITIZER "AddressSanitizer"
#elif !defined(SEVRIN_TEST_SANITIZER) && defined(__SANITIZE_THREAD__)
#define SEVRIN_TEST_SANITIZER "ThreadSanitizer"
#endif

const char* addressLimitUntestable() {
#if defined(SEVRIN_TEST_SANITIZER)
    return "built with " SEVRIN_TEST_SANITIZER ", whose allocator ends the process on memory the system refuses: "
           "an address-space limit tests the sanitizer, not this code";
#else
    return nullptr;
#endif
}

#if defined(SEVRIN_TEST_SANITIZER)
// Provided by the sanitizer runtime, so declared only in such builds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

long long heapBytesInUse() {
#if defined(SEVRIN_TEST_SANITIZER)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = mallinfo2();
    // uordblks counts bytes in use in the heap's arenas, hblkhd those in blocks mapped on their
    // own; the sum covers small and large blocks.
    return static_cast<long long>(heap.uordblks + heap.hblkhd);
#endif
}

unsigned long long threadStackBytes() {
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY)
        return 8ull << 20;
    return stack.rlim_cur;
}

namespace {

QString runRowInChildWith(const char* marker, const QByteArray& says, QProcessEnvironment env) {
    // The row's bound is this program's watchdog: the child's own watchdog
    // ends a hung child a little before this one gives up on it, so that the
    // child's stacks come back in its output.
    const int bound = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT") > 120000
                          ? qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT")
                          : 300000;
    QProcess child;
    env.insert(QString::fromLatin1(marker), "1");
    env.insert("QTEST_FUNCTION_TIMEOUT", QString::number(bound - 60000));
    child.setProcessEnvironment(env);
    // Merged channels let readAll return both outputs, stacks from the child's watchdog included.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag())});
    const bool ended = child.waitForFinished(bound - 30000);
    const QByteArray out = child.readAll();
    if (ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && out.contains(says))
        return QString();
    // Failure never returns empty, since empty means success.
    return QString::fromLocal8Bit(out.isEmpty() ? QByteArray("no output") : out);
}

} // namespace

QString runRowInChild(const char* marker, const QByteArray& says) {
    return runRowInChildWith(marker, says, QProcessEnvironment::systemEnvironment());
}

QString runRowInChildUnderLimit(const char* marker, const QByteArray& says) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C library reads these at the child's start, so they go into the child's environment, not
    // this process's.
    env.insert("MALLOC_ARENA_MAX", "1");
    env.insert("MALLOC_MMAP_THRESHOLD_", "1048576");
    return runRowInChildWith(marker, says, env);
}

QString runProgram(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return program + ": " + p.errorString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + ": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return QString();
}

QString aclOf(const QString& path) {
    QProcess getfacl;
    getfacl.start("getfacl", {"-p", path});
    if (!getfacl.waitForFinished(60000) || getfacl.exitStatus() != QProcess::NormalExit || getfacl.exitCode() != 0)
        return "getfacl failed: " + getfacl.errorString() + " " +
               QString::fromLocal8Bit(getfacl.readAllStandardError());
    QStringList lines = QString::fromLocal8Bit(getfacl.readAllStandardOutput()).split('\n');
    // The negative lookahead keeps every line except the one starting "# file:".
    lines = lines.filter(QRegularExpression("^(?!# file:)"));
    return lines.join('\n');
}

QString setDefaultAcl(const QString& folder, const QString& acl) {
    if (QStandardPaths::findExecutable("setfacl").isEmpty())
        return "unsupported: setfacl is not installed (Debian package acl)";
    const QString error = runProgram("setfacl", {"-d", "-m", acl, folder});
    // Mapping this error to "unsupported: " lets the caller skip instead of fail.
    return error.contains("Operation not supported") ? QString("unsupported: the file system of %1 keeps no ACLs").arg(folder)
                                                     : error;
}

QString plantOthersLink(const QString& folder, const QString& name, const QString& to, int sharedMode) {
    const QString link = folder + "/shared/" + name, locked = folder + "/locked";
    const QByteArray shared = QFile::encodeName(folder + "/shared");
    QFile secret(locked + "/secret");
    // The chain stops at the first failing step, leaving what was made so far. Root makes the link
    // and then hands it to nobody with lchown, so it looks planted by nobody.
    const bool made = QDir().mkpath(folder + "/shared") && QDir().mkpath(locked) &&
                      ((sharedMode & S_IWOTH) || ::chown(shared.constData(), 0, 65534) == 0) &&
                      ::chmod(shared.constData(), mode_t(sharedMode)) == 0 &&
                      ::chmod(QFile::encodeName(locked).constData(), 0700) == 0 && secret.open(QIODevice::WriteOnly) &&
                      secret.write("root's") == 6 && QFile::link(locked + "/" + to, link) &&
                      ::lchown(QFile::encodeName(link).constData(), 65534, 65534) == 0;
    return made ? link : QString();
}

void newFileAclRows() {
    QTest::addColumn<QString>("defaultAcl");
    QTest::addColumn<int>("mask");
    QTest::newRow("default ACL: one user in, others out") << "u:nobody:rw,g::r,o::-" << 022;
    QTest::newRow("no default ACL, umask 027") << "" << 027;
}

FifoWatch::FifoWatch(const QString& path) : m_name(QFile::encodeName(path)) {
    // A failed mkfifo (an existing path, say) still starts the watcher.
    made = ::mkfifo(m_name.constData(), 0644) == 0;
    m_watcher = std::thread([this] {
        // A non-blocking write open of a FIFO succeeds only while a reader has it open or waits in
        // its open; each success lets such a reader go and adds one, so a reader that keeps it
        // open is counted again each millisecond.
        for (int fd; !m_done; ::usleep(1000))
            if ((fd = ::open(m_name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0 && ::close(fd) == 0)
                ++readers;
    });
}

FifoWatch::~FifoWatch() {
    // Set before join so the loop ends within about a millisecond; the FIFO itself is left on
    // disk.
    m_done = true;
    m_watcher.join();
}
