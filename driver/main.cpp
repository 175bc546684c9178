// linetex: converts a line-oriented documentation source into a LaTeX document.
//
//   linetex [infile [outfile]]
//
// Reads infile (or standard input), writes LaTeX to outfile (or standard output),
// reports problems on standard error.
#include "driver/run.hpp"

#if defined(_WIN32)
#include "driver/host.hpp"

#include <string>
#include <vector>

// Windows passes the command line in UTF-16; taking it so keeps every file name
// the console can type, whatever the code page. Names travel on as UTF-8.
int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(host_utf8(wargv[i]));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return run_linetex(argc, argv.data());
}
#else
int main(int argc, char** argv)
{
    return run_linetex(argc, argv);
}
#endif
