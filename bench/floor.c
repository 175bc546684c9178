/* The floor for linetex: the system calls linetex makes to write its output, and
 * nothing else. It reads linetex's output for a document in 64 KiB reads and
 * writes it in 512-byte writes (the last one shorter) straight from the read
 * buffer, so that no byte is copied or looked at.
 *
 *   floor INFILE OUTFILE      (INFILE: linetex's output for the document)
 *
 * The same source is built natively and with MinGW-w64 for Windows, where it is
 * timed under Wine beside linetex.exe. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#define open_input(name) _open(name, _O_RDONLY | _O_BINARY)
#define open_output(name) \
    _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE)
#define read_some(fd, buf, n) _read(fd, buf, (unsigned)(n))
#define write_some(fd, buf, n) _write(fd, buf, (unsigned)(n))
#define close_file _close
#else
#include <unistd.h>
#define open_input(name) open(name, O_RDONLY)
#define open_output(name) open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666)
#define read_some(fd, buf, n) read(fd, buf, n)
#define write_some(fd, buf, n) write(fd, buf, n)
#define close_file close
#endif

enum { read_block = 64 * 1024, write_block = 512 };

static unsigned char buf[read_block];

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: floor INFILE OUTFILE\n", stderr);
        return 2;
    }
    int src = open_input(argv[1]);
    int dst = open_output(argv[2]);
    if (src < 0 || dst < 0)
        return 1;
    /* A file gives whole 64 KiB reads until its last, so the 512-byte pieces
     * follow each other through the buffer. Bytes short of a piece wait where
     * they are for the next read; only when a pipe's short reads have filled the
     * buffer are they moved to its front. */
    long start = 0, held = 0, got;
    for (;;) {
        if (start + held == read_block) {
            memmove(buf, buf + start, (size_t)held);
            start = 0;
        }
        got = (long)read_some(src, buf + start + held, read_block - start - held);
        if (got <= 0)
            break;
        held += got;
        for (; held >= write_block; start += write_block, held -= write_block)
            if (write_some(dst, buf + start, write_block) != write_block)
                return 1;
        if (held == 0)
            start = 0;
    }
    if (got < 0 || (held > 0 && write_some(dst, buf + start, held) != held))
        return 1;
    return close_file(dst) == 0 ? 0 : 1;
}
