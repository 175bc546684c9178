/* The floor for linetex.exe: a Windows program that makes the same system calls
 * linetex makes to copy its own output, and nothing else: 64 KiB _read calls on
 * the input, 512-byte _write calls on the output (the last one shorter).
 *
 *   floor.exe INFILE OUTFILE      (INFILE: linetex's output for the document)
 *
 * Built by bench/run with MinGW-w64 and timed under Wine beside linetex.exe. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

static unsigned char in[64 * 1024];
static unsigned char out[512];

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: floor INFILE OUTFILE\n", stderr);
        return 2;
    }
    int src = _open(argv[1], _O_RDONLY | _O_BINARY);
    int dst = _open(argv[2], _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (src < 0 || dst < 0)
        return 1;
    unsigned held = 0;
    int got;
    while ((got = _read(src, in, sizeof in)) > 0) {
        for (int i = 0; i < got;) {
            unsigned take = sizeof out - held;
            if (take > (unsigned)(got - i))
                take = (unsigned)(got - i);
            for (unsigned k = 0; k < take; ++k)
                out[held + k] = in[i + k];
            held += take;
            i += (int)take;
            if (held == sizeof out) {
                if (_write(dst, out, sizeof out) != (int)sizeof out)
                    return 1;
                held = 0;
            }
        }
    }
    if (got < 0 || (held > 0 && _write(dst, out, held) != (int)held))
        return 1;
    return _close(dst) == 0 ? 0 : 1;
}
