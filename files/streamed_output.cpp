#include "files/streamed_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/file_paths.h"

namespace {

constexpr std::size_t bufferBytes = 1 << 16;

}  // namespace

StreamedOutput::StreamedOutput(std::string name) : name_(std::move(name))
{
    struct stat status {};
    if (stat(name_.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) fail("it is a folder");
        if (!S_ISREG(status.st_mode)) fail("it is not a regular file");
    }
    std::string pattern = folderPrefix(name_) + "." + lastPartOf(name_) + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    descriptor_ = mkostemp(path.data(), O_CLOEXEC);
    if (descriptor_ < 0) fail(std::strerror(errno));
    temporary_ = path.data();
    buffer_.reserve(bufferBytes);
}

StreamedOutput::~StreamedOutput()
{
    if (descriptor_ >= 0) close(descriptor_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void StreamedOutput::write(std::string_view bytes)
{
    buffer_.append(bytes);
    if (buffer_.size() >= bufferBytes) flushBuffer();
}

void StreamedOutput::flushBuffer()
{
    std::size_t done = 0;
    while (writeErrno_ == 0 && done < buffer_.size()) {
        const ssize_t n = ::write(descriptor_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) writeErrno_ = errno;
        else done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void StreamedOutput::commit()
{
    flushBuffer();
    if (writeErrno_ != 0) fail(std::strerror(writeErrno_));
    // The new file takes the permissions a file created by this user gets.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(descriptor_, 0666 & ~mask) != 0) fail(std::strerror(errno));
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) fail(std::strerror(errno));
    if (std::rename(temporary_.c_str(), name_.c_str()) != 0) fail(std::strerror(errno));
    temporary_.clear();
}

void StreamedOutput::fail(const std::string& reason)
{
    throw OutputError("cannot write " + name_ + " (" + reason + ")");
}
