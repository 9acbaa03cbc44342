// An output file written as it is made: into a new file under a temporary name in the output's
// folder, renamed to the output's name only when complete, so that nothing half written ever
// appears under that name. It is not flushed to the disk first: the output is made again from
// what it was made from, and a flush would make every run wait for the disk. An output that
// exists must be a regular file. Failures throw OutputError with one line naming the file and
// the reason; a temporary file that is not put in place is removed.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class StreamedOutput {
public:
    explicit StreamedOutput(std::string name);
    ~StreamedOutput();
    StreamedOutput(const StreamedOutput&) = delete;
    StreamedOutput& operator=(const StreamedOutput&) = delete;

    // Buffered; a failing write is reported by commit.
    void write(std::string_view bytes);
    void commit();
    // The unnamed file's path while it is written (empty once committed).
    const std::string& temporaryPath() const { return temporary_; }

private:
    void flushBuffer();
    [[noreturn]] void fail(const std::string& reason);

    std::string name_;
    std::string temporary_;
    int descriptor_ = -1;
    std::string buffer_;
    int writeErrno_ = 0;
};
