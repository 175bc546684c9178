// The run: the command line, the streams, the document's frame and the exit status.
#include "driver/run.hpp"

#include "converter/converter.hpp"
#include "driver/host.hpp"

namespace {

// Written once, as static storage: the program keeps no heap and no big stack frame.
Input input;
Output output;
Output messages;

int run(int argc, char** argv)
{
    const std::string_view program = argc > 0 && argv[0] ? argv[0] : "";

    if (argc > 3) {
        put_message(messages, {"Usage: ", program, " [infile [outfile]]"});
        return 1;
    }

    int in_fd = stdin_fd;
    std::string_view in_name = "standard input";
    if (argc >= 2) {
        in_name = argv[1];
        in_fd = host_open_input(argv[1]);
        if (in_fd < 0) {
            put_message(messages, {program, ": Can't open ", in_name, " for reading"});
            return 1;
        }
    } else {
        host_binary_mode(stdin_fd);
    }

    int out_fd = stdout_fd;
    std::string_view out_name = "standard output";
    Flush mode = Flush::blocks;
    // Writing into the file being read feeds the run its own output (`linetex f >> f`
    // grows without end): refused before a byte is written, whichever way it came.
    const bool output_is_input =
        argc == 3 ? host_same_file(in_fd, argv[2]) : host_same_open_file(in_fd, stdout_fd);
    if (argc == 3)
        out_name = argv[2];
    if (output_is_input) {
        put_message(messages,
                    {program, ": Can't open ", out_name, " for writing: it is the input file"});
        return 1;
    }
    if (argc == 3) {
        out_fd = host_open_output(argv[2]);
        if (out_fd < 0) {
            put_message(messages, {program, ": Can't open ", out_name, " for writing"});
            return 1;
        }
    } else {
        host_binary_mode(stdout_fd);
        if (host_is_terminal(stdout_fd))
            mode = Flush::lines;
    }

    input_init(input, host_read, &in_fd);
    output_init(output, host_write, &out_fd, mode);
    hold_messages(messages, input, output);
    put_line(output, "\\input{titlepag.tex}");
    ConversionState state;
    convert_stream(input, output, messages, state);
    if (input.failed) {
        output_flush(output);
        put_message(messages, {program, ": Error reading ", in_name});
        return 1;
    }
    if (!output.failed)
        put_line(output, "\\end{document}");
    bool written = output_flush(output);
    if (argc == 3)
        written = host_close(out_fd) && written;
    if (!written) {
        put_message(messages, {program, ": Error writing ", out_name});
        return 1;
    }
    return 0;
}

}  // namespace

int run_linetex(int argc, char** argv)
{
    int err_fd = stderr_fd;
    host_binary_mode(stderr_fd);
    // Messages go out in blocks, but each at once to a user at a terminal.
    output_init(messages, host_write, &err_fd,
                host_is_terminal(stderr_fd) ? Flush::lines : Flush::blocks);
    const int status = run(argc, argv);
    output_flush(messages);
    return status;
}
