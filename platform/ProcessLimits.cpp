#include "platform/ProcessLimits.h"

#include "platform/WriteProblem.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {
// Waits for the release: every probe thread runs until all are made.
void* waitForRelease(void* release) {
    char c;
    while (::read(*static_cast<int*>(release), &c, 1) < 0 && errno == EINTR) {
    }
    return nullptr;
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
    return thread == EAGAIN ? thread : fileError();
}
