#pragma once

#include <QString>

#include <functional>
#include <sys/types.h>

// A child that runs a job and then waits until it is ended. Only our own
// child is ever signalled: a child that is the first process of a pid
// namespace of its own is ended by its parent there, which is ours.
struct HeldChild {
    pid_t pid = -1;  // our child: the held one, or the namespace's parent
    int end = -1;    // where the child waits to be asked to end (the namespace's parent) or for the test's end
    bool namespaced = false;
    bool noNamespace = false; // the system made no pid namespace (as an ordinary user)
    QString why;     // why it did not start; empty once it has
    bool started() const { return pid > 0 && why.isEmpty(); }
};

// Runs fn in a child that then waits until ended (endHeld); fn may wait
// there itself, in the middle of its job, by calling the function it gets.
// With firstOfItsOwn, the child runs as the first process (pid 1) of a pid
// namespace of its own, as a program in a container does.
HeldChild heldChild(const std::function<void(const std::function<void()>&)>& fn, bool firstOfItsOwn);
// Kills the child's job (SIGKILL, as a killed program is) and waits for it;
// empty once it has ended, otherwise what went wrong. A child that has not
// ended within seconds is killed whole and said so.
QString endHeld(HeldChild& child);
