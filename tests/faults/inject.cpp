// A library to LD_PRELOAD into linetex: it disturbs the program's read, write and
// close calls the way a busy or failing system can, as the environment asks.
//
//   FAULT_EINTR=1          every read and write first fails with EINTR once
//   FAULT_SHORT=SEED       reads and writes take a random length of at least one byte
//   FAULT_ONE_BYTE=1       reads and writes take one byte at a time
//   FAULT_READ_FAIL=K      the K-th read and every later one fail with EIO
//   FAULT_WRITE_FAIL=K     the K-th write to a descriptor other than standard error
//                          fails: with EIO, and the later ones succeed;
//   FAULT_WRITE_ERRNO=ENOSPC  ... or with ENOSPC, and so do the later ones
//   FAULT_CLOSE_FAIL=1     closing a descriptor above 2 closes it, then reports EIO
//   FAULT_LOG_FD=N         one line per call on descriptor N: "read FD RESULT",
//                          "write FD RESULT" or "close FD RESULT" (RESULT -1 on failure)
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using CloseFn = int (*)(int);

struct Settings {
    bool eintr = false;
    unsigned long long seed = 0;  // 0: no short transfers
    bool one_byte = false;
    long read_fail = 0;           // 0: none
    long write_fail = 0;
    int write_errno = EIO;
    bool close_fail = false;
    int log_fd = -1;
};

long number(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::strtol(v, nullptr, 10) : 0;
}

Settings read_settings()
{
    Settings s;
    s.eintr = number("FAULT_EINTR") != 0;
    s.seed = static_cast<unsigned long long>(number("FAULT_SHORT"));
    s.one_byte = number("FAULT_ONE_BYTE") != 0;
    s.read_fail = number("FAULT_READ_FAIL");
    s.write_fail = number("FAULT_WRITE_FAIL");
    const char* e = std::getenv("FAULT_WRITE_ERRNO");
    if (e && std::strcmp(e, "ENOSPC") == 0)
        s.write_errno = ENOSPC;
    s.close_fail = number("FAULT_CLOSE_FAIL") != 0;
    if (std::getenv("FAULT_LOG_FD"))
        s.log_fd = static_cast<int>(number("FAULT_LOG_FD"));
    return s;
}

const Settings& settings()
{
    static const Settings s = read_settings();
    return s;
}

template <typename Fn>
Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

WriteFn real_write()
{
    static const WriteFn fn = next<WriteFn>("write");
    return fn;
}

void log_call(const char* what, int fd, long result)
{
    if (settings().log_fd < 0)
        return;
    char line[64];
    int n = std::snprintf(line, sizeof line, "%s %d %ld\n", what, fd, result);
    real_write()(settings().log_fd, line, static_cast<size_t>(n));
}

// A random length from 1 to n (xorshift: the same seed, the same lengths).
size_t shorten(size_t n)
{
    static unsigned long long state = settings().seed;
    if (settings().one_byte && n > 0)
        return 1;
    if (state == 0 || n <= 1)
        return n;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return 1 + static_cast<size_t>(state % n);
}

// True once for every call: the caller must try again.
bool interrupt(bool& pending)
{
    if (!settings().eintr)
        return false;
    pending = !pending;
    if (pending)
        errno = EINTR;
    return pending;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n)
{
    static const ReadFn real = next<ReadFn>("read");
    static bool pending = false;
    static long count = 0;
    if (fd == settings().log_fd)
        return real(fd, buf, n);
    if (interrupt(pending)) {
        log_call("read", fd, -1);
        return -1;
    }
    if (settings().read_fail > 0 && ++count >= settings().read_fail) {
        errno = EIO;
        log_call("read", fd, -1);
        return -1;
    }
    ssize_t got = real(fd, buf, shorten(n));
    log_call("read", fd, static_cast<long>(got));
    return got;
}

extern "C" ssize_t write(int fd, const void* buf, size_t n)
{
    static bool pending = false;
    static long count = 0;
    if (fd == settings().log_fd)
        return real_write()(fd, buf, n);
    if (interrupt(pending)) {
        log_call("write", fd, -1);
        return -1;
    }
    if (fd != STDERR_FILENO && settings().write_fail > 0) {
        ++count;
        if (count == settings().write_fail ||
            (count > settings().write_fail && settings().write_errno == ENOSPC)) {
            errno = settings().write_errno;
            log_call("write", fd, -1);
            return -1;
        }
    }
    ssize_t put = real_write()(fd, buf, shorten(n));
    log_call("write", fd, static_cast<long>(put));
    return put;
}

extern "C" int close(int fd)
{
    static const CloseFn real = next<CloseFn>("close");
    int r = real(fd);
    if (r == 0 && fd > STDERR_FILENO && fd != settings().log_fd && settings().close_fail) {
        errno = EIO;
        r = -1;
    }
    log_call("close", fd, r);
    return r;
}
