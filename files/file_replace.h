// Whole-file replacement for pictures and the loader program: a finished file swapped in under
// the name, or written in place over a kept copy, one at a time or a batch of them. Only regular
// files are replaced. Every failure raises its file error number (file_access.h); a failed
// replacement leaves any earlier file of that name byte for byte as it was.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "files/file_access.h"

// Writes the pieces, each in one write, to a new file in the folder of `name` (unnamed where the
// file system allows it), flushes it to disk and puts it in place under `name`, then flushes the
// folder. Where that would change what the old file is (it has other hard links, its owner or
// group cannot be given to the new file, or its folder is not writable but the file is), a
// complete copy of the old file is kept under $XDG_STATE_HOME/zel/ (~/.local/state/zel/, see
// kept_copies.h), the file is written in place and flushed, and the copy removed; a failure puts
// the old bytes back, and what a killed program left is settled before the next such write.
// A symbolic link is followed, also to a file that does not exist yet. An existing file must be
// a regular file writable by this user; another opener's lock on it raises 70. SIGTERM, SIGINT
// or SIGHUP during the write removes the new file (or puts the old bytes back) before the
// signal takes its course.
void replaceFile(const std::string& name, std::span<const std::string_view> pieces, DeviceNameError deviceError);

// A replacement of which the flush of the new file and its linking in remain: finish does them
// (from any thread, one replacement to a thread) and raises the file errors. Only a file of a
// new name, unnamed until then, is left to finish, and only while a DeferredFolderFlushes
// exists; any other replacement is complete when it is returned and finish does nothing.
class PendingReplacement {
public:
    PendingReplacement() = default;
    PendingReplacement(int folder, int file, std::string last, std::string target, DeviceNameError deviceError);
    PendingReplacement(PendingReplacement&& other) noexcept;
    PendingReplacement& operator=(PendingReplacement&&) = delete;
    ~PendingReplacement();
    void finish();

private:
    int folder_ = -1;
    int file_ = -1;
    std::string last_;
    std::string target_;
    DeviceNameError deviceError_ = DeviceNameError::IllegalFunctionCall;
};
PendingReplacement startReplaceFile(const std::string& name, std::span<const std::string_view> pieces,
                                    DeviceNameError deviceError);

// While one exists, replaceFile leaves the flush of each folder it wrote into to this object,
// which flushes every such folder once when it goes (a batch of files in one folder).
class DeferredFolderFlushes {
public:
    DeferredFolderFlushes();
    ~DeferredFolderFlushes();
    DeferredFolderFlushes(const DeferredFolderFlushes&) = delete;
    DeferredFolderFlushes& operator=(const DeferredFolderFlushes&) = delete;
};

// The first save of a run into a folder removes the hidden new files that ended programs left
// there; after this call the next save into any folder is a first one again.
void forgetSweptFolders();
