#pragma once

#include <QString>
#include <QThread>

// The limits of the process that refuse it threads or files, named for the
// box that says why a picture, a recording or a list was not saved: the
// threads its user may run (ulimit -u) and the files it may hold open
// (ulimit -n). Any thread; no state.
class ProcessLimits {
public:
    // The error code of making `threads` threads now, all running at once:
    // 0 when they were made (they end at once), EAGAIN when the system
    // refuses more threads. Their stacks are small, so that the answer tells
    // the count of threads rather than the memory left.
    static int threadError(int threads = 1);
    // The error code of opening a file now: 0, or EMFILE / ENFILE when the
    // process or the system holds as many open files as it may.
    static int fileError();
    // The limit behind an error code, in the program's language (0
    // simplified Chinese, 1 English, 2 traditional Chinese): EAGAIN (of
    // making a thread) the threads, EMFILE and ENFILE the open files; empty
    // for any other code.
    static QString reason(int error, int language);
    // The limit that refuses a thread or a file now, as the code reason()
    // takes: threadError(threads) when it is EAGAIN, else fileError(). A
    // work that needs several threads at once (a recording) asks for as
    // many: those it got before one was refused have ended since.
    static int reachedNow(int threads = 1);
    // Starts `thread`: 0 once it runs, otherwise why the system made none,
    // told at the refusal: EAGAIN where a limit of threads refused it,
    // ENOMEM where its stack found no room. Qt says neither, and the C
    // library reports a stack it could not map as EAGAIN too, so a stack of
    // the thread's size is mapped at once: where that fits, a limit of
    // threads refused it.
    static int startThread(QThread& thread, QThread::Priority priority = QThread::InheritPriority);
    // How many threads startThread has seen refused by a limit of threads
    // so far: a job whose result came back empty from another thread (a
    // camera's picture) tells by it whether such a refusal came meanwhile.
    static unsigned threadsRefused();

    // How many threads OpenCV's parallel loops may use (as cv::setNumThreads
    // takes it) where this user may run `limit` threads and runs `used` now,
    // on `cores` cores. OpenCV's pool (TBB) ends the process when the system
    // refuses it a thread, wherever it asks, so it gets only what leaves room
    // for the program's own threads: -1 (its own choice, a thread a core)
    // where that fits, fewer where not, 0 (its loops run on the thread that
    // calls them) where fewer than two would be left. A negative limit is
    // none.
    static int openCvThreads(long long limit, long long used, int cores);
    // The threads the program runs of its own with a camera open and
    // recording (the interface, capture, decoding, saving, encoding, Qt's
    // picture threads, the X and sound libraries'), with some to spare.
    static constexpr long long ownThreads = 40;
    // Sets OpenCV's threads as openCvThreads() answers for this process's
    // soft limit of threads, counting the user's threads (in /proc) only
    // where that limit is small, so that a start without one costs nothing.
    // Root is not held to the limit. Once, early in main, before OpenCV runs
    // a loop. Returns the count set, or -1 where OpenCV keeps its own (what
    // other pools of helper threads may take too).
    static int fitOpenCvThreads();
};
