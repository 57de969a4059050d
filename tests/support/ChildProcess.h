#pragma once

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A child process running `body(reportFd)`; killed and reaped on destruction if still running. It exits 0
// when the body returns, 2 when it throws.
class Child {
public:
    template <typename F> explicit Child(F body) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            int code = 0;
            try {
                body(fds[1]);
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        ::close(fds[1]);
        read_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(read_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads one int the child reported; false at the end of the pipe.
    bool Read(int& value) {
        size_t done = 0;
        while (done < sizeof value) {
            const ssize_t r = ::read(read_, reinterpret_cast<char*>(&value) + done, sizeof value - done);
            if (r <= 0)
                return false;
            done += size_t(r);
        }
        return true;
    }
    // Like Read, but answers false at once when the child has reported nothing new.
    bool Poll(int& value) {
        struct pollfd p = {read_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && Read(value);
    }
    void Kill() { ::kill(pid_, SIGKILL); }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int read_ = -1;
};

// What the child tells its parent: one int through the pipe.
inline void Report(int fd, int value) {
    if (::write(fd, &value, sizeof value) != sizeof value)
        ::_exit(3);
}

// In a child process: enters new namespaces of the kinds `flags` (CLONE_NEWUTS, CLONE_NEWPID, ...), as root
// or, where that is refused, inside a user namespace of its own whose root is the caller. False when the
// system allows neither.
inline bool EnterNamespaces(int flags) {
    if (::unshare(flags) == 0)
        return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | flags) != 0)
        return false;
    const auto write = [](const char* file, const char* text) {
        if (FILE* f = std::fopen(file, "w")) {
            std::fputs(text, f);
            std::fclose(f);
        }
    };
    char map[64];
    write("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "0 %u 1", unsigned(uid));
    write("/proc/self/uid_map", map);
    std::snprintf(map, sizeof map, "0 %u 1", unsigned(gid));
    write("/proc/self/gid_map", map);
    return true;
}

} // namespace testsupport
