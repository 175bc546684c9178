// The host's files and standard streams, as byte sources and sinks for textio.
#pragma once

#include "textio/textio.hpp"

constexpr int stdin_fd = 0;
constexpr int stdout_fd = 1;
constexpr int stderr_fd = 2;

// Puts a standard stream into raw byte mode (the text convention is applied by
// textio alone, never by the host's runtime).
void host_binary_mode(int fd);

// Opens a file for reading; -1 when it can't be opened or is a directory.
int host_open_input(const char* name);

// True when `name` already names the file open as `input_fd` (also through a link).
bool host_same_file(int input_fd, const char* name);

// True when the two descriptors lead to the same file on disk, however each was
// opened: standard output redirected to (or appended to) the input file.
bool host_same_open_file(int input_fd, int output_fd);

// Opens a file for writing, created if missing and emptied if present; -1 on failure.
int host_open_output(const char* name);

bool host_is_terminal(int fd);

// Closes a file written to; false when the host reports that data was lost.
bool host_close(int fd);

#if defined(_WIN32)
#include <string>
// A UTF-16 command-line word as UTF-8.
std::string host_utf8(const wchar_t* word);
#endif

// textio adaptors; ctx points at an int holding the descriptor.
long host_read(void* ctx, unsigned char* buf, std::size_t size);
bool host_write(void* ctx, const unsigned char* buf, std::size_t size);
