// The program's one failure type: a numbered error (5 illegal function call, 6 overflow,
// 7 out of memory, 53 file not found, ...) thrown where it happens and caught only by the
// shell's recovery screen, which shows the number. The end of the run is ProgramExit: thrown by
// quit, the break key, a failure the recovery screen cannot show, or a host whose input ended.
#pragma once
#include <exception>

class ZelError : public std::exception {
public:
    explicit ZelError(int number) : number_(number) {}
    int number() const { return number_; }
    const char* what() const noexcept override { return "ZEL numbered error"; }

private:
    int number_;
};

[[noreturn]] inline void raiseError(int number) { throw ZelError(number); }

// Ends the run with an exit status; caught only by main.
struct ProgramExit {
    int status;
};
