#include "tests/support/HeldChild.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kStartSeconds = 120; // the job itself, on a busy machine under a sanitizer
constexpr int kEndSeconds = 10;

// Reads exactly n bytes, waiting at most `seconds` for each part: the count
// read, short where the writers ended (or said nothing in time) first.
size_t readWhole(int fd, void* to, size_t n, int seconds) {
    size_t got = 0;
    while (got < n) {
        pollfd in{fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, seconds * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 1)
            break;
        const ssize_t r = ::read(fd, static_cast<char*>(to) + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += size_t(r);
    }
    return got;
}

// Writes all n bytes; to a reader that may have ended, without SIGPIPE.
void sendWhole(int fd, const void* from, size_t n) {
    for (size_t put = 0; put < n;) {
        const ssize_t w = ::send(fd, static_cast<const char*>(from) + put, n - put, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        put += size_t(w);
    }
}

void waitForByte(int fd) {
    char byte;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

// Waits for our child `pid` to end, at most `seconds`: true once reaped.
bool reaped(pid_t pid, int seconds) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd ended{fd, POLLIN, 0};
        int r;
        while ((r = ::poll(&ended, 1, seconds * 1000)) < 0 && errno == EINTR) {
        }
        ::close(fd);
        if (r != 1)
            return false;
    }
    // Ended already, or no pidfd here: the wait itself is the state.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

HeldChild heldChild(const std::function<void(const std::function<void()>&)>& fn, bool firstOfItsOwn) {
    // Each message has a channel of its own, with one writer: the
    // namespace's parent tells how making the namespace went on `told`, the
    // process that ran the job says it is done on `ready`, and `end` asks the
    // namespace's parent to end its child.
    int ready[2], told[2], end[2];
    HeldChild child;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ready) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, told) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, end) != 0) {
        child.why = QString("no channel: ") + std::strerror(errno);
        return child;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(told[0]);
        ::close(end[1]);
        bool inNamespace = false;
        if (firstOfItsOwn) {
            int error = ::unshare(CLONE_NEWPID) == 0 ? 0 : errno;
            const pid_t first = error ? -1 : ::fork();
            if (first == 0) {
                // Goes with its parent, whatever ends that.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::close(told[1]);
                ::close(end[0]);
                if (::getpid() != 1)
                    ::_exit(3);
                inNamespace = true;
            } else {
                if (!error && first < 0)
                    error = errno;
                sendWhole(told[1], &error, sizeof error);
                ::close(told[1]);
                ::close(ready[1]);
                if (error)
                    ::_exit(77);
                // Until asked, or until the test is gone; then ends its
                // child as a kill would, and itself once that has ended.
                waitForByte(end[0]);
                ::kill(first, SIGKILL);
                int status = 0;
                ::waitpid(first, &status, 0);
                ::_exit(0);
            }
        } else {
            ::close(told[1]);
        }
        const std::function<void()> waitHere = [&] {
            const char done = 1;
            sendWhole(ready[1], &done, 1);
            ::close(ready[1]);
            if (inNamespace)
                for (;;)
                    ::pause(); // until its parent kills it
            waitForByte(end[0]); // until killed; ends by itself should the test be gone
            ::_exit(0);
        };
        fn(waitHere);
        waitHere();
    }
    ::close(ready[1]);
    ::close(told[1]);
    ::close(end[0]);
    if (pid < 0) {
        child.why = QString("no child: ") + std::strerror(errno);
        ::close(ready[0]);
        ::close(told[0]);
        ::close(end[1]);
        return child;
    }
    child.pid = pid;
    child.end = end[1];
    child.namespaced = firstOfItsOwn;
    if (firstOfItsOwn) {
        int error = 0;
        const size_t got = readWhole(told[0], &error, sizeof error, kStartSeconds);
        if (got != sizeof error)
            child.why = QString("the namespace's parent told %1 of %2 bytes").arg(got).arg(sizeof error);
        else if (error)
            child.why = QString("no pid namespace: ") + std::strerror(error);
        child.noNamespace = got == sizeof error && error == EPERM;
    }
    char done = 0;
    if (child.why.isEmpty() && readWhole(ready[0], &done, 1, kStartSeconds) != 1)
        child.why = "the child did not say its job was done";
    ::close(ready[0]);
    ::close(told[0]);
    if (!child.why.isEmpty()) {
        const QString ended = endHeld(child);
        if (!ended.isEmpty())
            child.why += "; " + ended;
    }
    return child;
}

QString endHeld(HeldChild& child) {
    if (child.pid <= 0)
        return "no child to end";
    // The namespace's parent ends its child and then itself; a held child
    // without one is killed here. Either is our own child.
    if (child.namespaced)
        sendWhole(child.end, "x", 1);
    else
        ::kill(child.pid, SIGKILL);
    ::close(child.end);
    child.end = -1;
    QString why;
    if (!reaped(child.pid, kEndSeconds)) {
        why = QString("the child had not ended %1 s after it was asked to").arg(kEndSeconds);
        ::kill(child.pid, SIGKILL); // its own child, if any, goes with it
        if (!reaped(child.pid, kEndSeconds))
            why += ", nor after it was killed";
    }
    child.pid = -1;
    return why;
}
