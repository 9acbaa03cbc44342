// The copies kept while a file is written in place, in $XDG_STATE_HOME/zel/ (~/.local/state/zel/):
// saving-PID-N-NAME holds the old bytes of the file NAME, and saving-PID-N.record beside it the
// file's whole path and the new bytes, so that what a killed save left can be judged later. Each
// is written whole under its name or not at all. Failures raise the numbered file errors.
#pragma once
#include <ostream>
#include <span>
#include <string>
#include <string_view>

// The state folder, made when missing (for this user only).
std::string stateFolder();

// The record and the copy of one in-place write of `target` (its whole path): their names are
// chosen when the object is made, the files written by write and removed when the object goes
// unless kept. A folder or disk that cannot take them raises its error (61 for a full disk) and
// leaves neither.
class KeptCopy {
public:
    explicit KeptCopy(const std::string& target);
    ~KeptCopy();
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    // The old bytes and the new ones.
    void write(std::string_view old, std::span<const std::string_view> pieces);
    const std::string& copyPath() const { return copyPath_; }
    const std::string& recordPath() const { return recordPath_; }
    // Removes the copy, then its record.
    void remove();
    // The old bytes could not be put back: the copy and its record stay for the next start.
    void keep();

private:
    std::string target_;
    std::string folder_;
    std::string recordName_;
    std::string copyName_;
    std::string recordPath_;
    std::string copyPath_;
    bool kept_ = false;
};

// What in-place writes of programs no longer running left: a file left part-written (each byte
// its new or its old one) gets its old bytes back from the copy; a file whole in its new or its
// old bytes has its copy removed; a file changed since keeps the copy beside it. Each is said in
// one line on `told`. Nothing happens when the state folder does not exist.
void settleInterruptedSaves(std::ostream& told);

// Writes `bytes` over the file from its start, cuts it there and flushes it, with only the calls
// a signal handler may make. False when a write failed.
bool putBytesBack(int target, const char* bytes, std::size_t length);
