// The host layer on Windows. Every stream is put into binary mode, so that the C
// runtime's own text mode never adds or drops a byte: textio alone applies the
// text convention. File names arrive as UTF-8 and are opened as UTF-16.
#include "driver/host.hpp"

#include <climits>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

namespace {

std::wstring wide(const char* utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

bool file_identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info)
{
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(h, &info);
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

std::string host_utf8(const wchar_t* word)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, word, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, word, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
}

void host_binary_mode(int fd)
{
    _setmode(fd, _O_BINARY);
}

int host_open_input(const char* name)
{
    int fd = _wopen(wide(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        return -1;
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return -1;
    }
    return fd;
}

bool host_same_file(int input_fd, const char* name)
{
    BY_HANDLE_FILE_INFORMATION in, out;
    if (!file_identity(reinterpret_cast<HANDLE>(_get_osfhandle(input_fd)), in))
        return false;
    // Opened for no access at all: only to ask which file the name leads to.
    HANDLE h = CreateFileW(wide(name).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool same = file_identity(h, out) && same_identity(in, out);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return same;
}

bool host_same_open_file(int input_fd, int output_fd)
{
    // Files on disk only: a console is rightly input and output at once.
    BY_HANDLE_FILE_INFORMATION in, out;
    return file_identity(reinterpret_cast<HANDLE>(_get_osfhandle(input_fd)), in) &&
           file_identity(reinterpret_cast<HANDLE>(_get_osfhandle(output_fd)), out) &&
           same_identity(in, out);
}

int host_open_output(const char* name)
{
    return _wopen(wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

bool host_is_terminal(int fd)
{
    return _isatty(fd) != 0;
}

bool host_close(int fd)
{
    return _close(fd) == 0;
}

long host_read(void* ctx, unsigned char* buf, std::size_t size)
{
    int fd = *static_cast<int*>(ctx);
    int got = _read(fd, buf, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
    return got < 0 ? -1 : static_cast<long>(got);
}

bool host_write(void* ctx, const unsigned char* buf, std::size_t size)
{
    int fd = *static_cast<int*>(ctx);
    while (size > 0) {
        int put = _write(fd, buf, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
        if (put <= 0)
            return false;
        buf += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}
