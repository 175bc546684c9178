#pragma once

// Runs linetex with the command line as the host split it (UTF-8 file names on
// Windows); returns the exit status.
int run_linetex(int argc, char** argv);
