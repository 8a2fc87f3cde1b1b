/*
 * Checks whether the process's limits on threads and open files refuse it now, and names the limit
 * that did in the user's language. It also tells a refused QThread start apart from a stack that
 * found no memory, and caps OpenCV's pool below a small per-user thread limit. threadError makes
 * small-stack threads that block on a pipe until its write end closes, then joins them; reachedNow
 * joins that check with fileError into the code reason() takes. startThread counts the refusals it
 * reports in an atomic counter. fitOpenCvThreads reads RLIMIT_NPROC and counts the user's threads
 * in /proc for openCvThreads.
 */
#include "platform/ProcessLimits.h"

#include "platform/WriteProblem.h"

#include <opencv2/core/utility.hpp>

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {
// Waits for the release: every probe thread runs until all are made.
void* waitForRelease(void* release) {
    char c;
    // The read blocks until the write end closes (it then returns 0) or fails; it is retried only
    // on EINTR, so a signal does not free the thread early.
    while (::read(*static_cast<int*>(release), &c, 1) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// Raised by startThread at each EAGAIN it returns; never lowered.
std::atomic<unsigned> g_threadsRefused{0};

// A limit at least this high leaves OpenCV its own choice on any machine
// the program runs on; below it the user's threads are counted.
constexpr long long smallLimit = 4096;

// The threads of the processes whose real user is uid, as the system counts
// them against its limit; -1 when /proc cannot be read.
long long threadsOfUser(uid_t uid) {
    // An empty list means /proc could not be read, which is told apart from a count of zero.
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (pids.isEmpty())
        return -1;
    long long threads = 0;
    for (const QString& pid : pids) {
        bool number = false;
        // Names that are not numbers are not processes and are skipped.
        pid.toInt(&number);
        QFile status("/proc/" + pid + "/status");
        if (!number || !status.open(QIODevice::ReadOnly))
            continue; // not a process, or one that ended meanwhile
        bool ours = false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The first Uid field is the real uid. Uid comes before Threads in the file, so `ours`
            // is known when Threads is reached.
            if (line.startsWith("Uid:"))
                ours = line.mid(4).simplified().split(' ').value(0).toLongLong() == uid;
            else if (ours && line.startsWith("Threads:"))
                threads += line.mid(8).trimmed().toLongLong();
        }
    }
    return threads;
}
} // namespace

int ProcessLimits::threadError(int threads) {
    pthread_attr_t attr;
    int release[2];
    if (pthread_attr_init(&attr) != 0)
        return 0;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        pthread_attr_destroy(&attr);
        return 0;
    }
    pthread_attr_setstacksize(&attr, 64 * 1024);
    std::vector<pthread_t> made;
    int error = 0;
    // Stops at the first refusal; every thread made so far is still blocked, so the count is of
    // threads alive at once.
    for (int i = 0; i < threads && error == 0; ++i) {
        pthread_t thread;
        error = pthread_create(&thread, &attr, waitForRelease, &release[0]);
        if (error == 0)
            made.push_back(thread);
    }
    pthread_attr_destroy(&attr);
    ::close(release[1]); // each waiting read ends
    for (pthread_t thread : made)
        pthread_join(thread, nullptr);
    ::close(release[0]);
    return error;
}

int ProcessLimits::fileError() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    // Other errors are not a limit and count as none.
    return errno == EMFILE || errno == ENFILE ? errno : 0;
}

QString ProcessLimits::reason(int error, int language) {
    switch (error) {
    case EAGAIN:
        return WriteProblem::pick(
            language, "线程数已达上限，系统不再为该用户创建线程",
            "The limit of threads is reached: the system makes no more threads for this user",
            "執行緒數已達上限，系統不再為該使用者建立執行緒");
    case EMFILE:
    case ENFILE:
        return WriteProblem::pick(language, "打开的文件数已达上限，不能再打开文件",
                                  "The limit of open files is reached: no more files can be opened",
                                  "開啟的檔案數已達上限，不能再開啟檔案");
    default:
        return QString();
    }
}

int ProcessLimits::reachedNow(int threads) {
    const int thread = threadError(threads);
    // Any thread result other than EAGAIN, including 0, falls through to the check of open files.
    return thread == EAGAIN ? thread : fileError();
}

int ProcessLimits::startThread(QThread& thread, QThread::Priority priority) {
    thread.start(priority);
    // isFinished covers a thread whose run ended before this check.
    if (thread.isRunning() || thread.isFinished())
        return 0;
    // A size of 0 means the pthread default, fetched here so the same amount is mapped.
    size_t stack = thread.stackSize();
    pthread_attr_t defaults;
    if (stack == 0 && pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &stack);
        pthread_attr_destroy(&defaults);
    }
    // The stack plus one page. If this mapping fits, memory was there and a thread limit refused
    // the thread; the mapping is freed at once.
    void* room = ::mmap(nullptr, stack + 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (room == MAP_FAILED)
        return ENOMEM;
    ::munmap(room, stack + 4096);
    g_threadsRefused.fetch_add(1);
    return EAGAIN;
}

unsigned ProcessLimits::threadsRefused() { return g_threadsRefused.load(); }

int ProcessLimits::openCvThreads(long long limit, long long used, int cores) {
    if (limit < 0 || limit >= smallLimit)
        return -1;
    // Example: limit 1000, used 955, ownThreads 40 gives left 5; with 8 cores 5 < 8, so 5. With
    // used 959, left is 1, so 0.
    const long long left = limit - used - ownThreads;
    if (left >= cores)
        return -1;
    return left < 2 ? 0 : int(left);
}

int ProcessLimits::fitOpenCvThreads() {
    rlimit threads{};
    // Root, an unlimited limit or one of at least smallLimit returns -1 before /proc is read.
    if (getuid() == 0 || getrlimit(RLIMIT_NPROC, &threads) != 0 || threads.rlim_cur == RLIM_INFINITY ||
        threads.rlim_cur >= rlim_t(smallLimit))
        return -1;
    const long long used = threadsOfUser(getuid());
    const long long limit = static_cast<long long>(threads.rlim_cur);
    // Unknown: OpenCV asks for none rather than risk the process.
    const int count = used < 0 ? 0 : openCvThreads(limit, used, QThread::idealThreadCount());
    // -1 is never passed on, so OpenCV keeps its own choice.
    if (count >= 0)
        cv::setNumThreads(count);
    return count;
}
