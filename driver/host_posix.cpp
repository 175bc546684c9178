/*
 * Backs textio with plain POSIX descriptors. Opened files pass through off_standard_fds, so what
 * the open functions return is either -1 or above 2. The read and write adaptors fetch the
 * descriptor through ctx, so the int it points at must outlive the stream.
 */
#include "driver/host.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps a newly opened file off descriptors 0 to 2, so that a standard stream the
// caller closed never ends up aliasing it (messages written into the output file).
int off_standard_fds(int fd)
{
    if (fd < 0 || fd > stderr_fd)
        return fd;
    // Takes the lowest free descriptor from 3 up, with close-on-exec still set. If that fails the
    // result is -1, and the original is closed either way, so nothing leaks.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, stderr_fd + 1);
    close(fd);
    return moved;
}

}  // namespace

void host_binary_mode(int) {}

int host_open_input(const char* name)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    // Opening a directory read-only succeeds and only reading it would fail, so it is turned away
    // here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    return off_standard_fds(fd);
}

bool host_same_file(int input_fd, const char* name)
{
    struct stat in, out;
    if (fstat(input_fd, &in) != 0 || !S_ISREG(in.st_mode))
        return false;
    // A name that doesn't exist yet fails stat and so counts as a different file.
    return stat(name, &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

bool host_same_open_file(int input_fd, int output_fd)
{
    // Only a regular file: a terminal or a socket is rightly both at once.
    struct stat in, out;
    if (fstat(input_fd, &in) != 0 || !S_ISREG(in.st_mode))
        return false;
    return fstat(output_fd, &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

int host_open_output(const char* name)
{
    return off_standard_fds(open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

bool host_is_terminal(int fd)
{
    return isatty(fd) == 1;
}

bool host_close(int fd)
{
    // An interrupted close isn't retried: the number may already be free and reused.
    return close(fd) == 0 || errno == EINTR;
}

long host_read(void* ctx, unsigned char* buf, std::size_t size)
{
    int fd = *static_cast<int*>(ctx);
    if (size > SSIZE_MAX)
        size = SSIZE_MAX;
    for (;;) {
        ssize_t got = read(fd, buf, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno != EINTR)
            return -1;
    }
}

bool host_write(void* ctx, const unsigned char* buf, std::size_t size)
{
    int fd = *static_cast<int*>(ctx);
    // write may take only part of the bytes, so the rest is offered again.
    while (size > 0) {
        ssize_t put = write(fd, buf, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0)
            return false;
        buf += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}
