// Files by name for pictures and the loader program: the name checks, the host's failures turned
// into the numbered file errors, the note of the file an error was about, and reading with a
// case-blind fallback for names. Only regular files are read (file_replace.h writes them). Every
// failure raises its number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

// The file a numbered error was about: `action` runs, and an error it raises notes `name` before
// it goes on to the error screen, which takes the note (and clears it) to name the file.
void noteFailedFile(const std::string& name);
std::string takeFailedFile();  // "" when the last error was about no file
template <typename Action>
decltype(auto) aboutFile(const std::string& name, Action&& action)
{
    try {
        return action();
    } catch (const ZelError&) {
        noteFailedFile(name);
        throw;
    }
}

// The number raised for a device name such as "LPT1:" (and for a name that is a device, pipe or
// socket on this host): pictures raise 5, the loader program 68.
enum class DeviceNameError { IllegalFunctionCall = 5, DeviceUnavailable = 68 };

// The numbers the file operations raise and what each says (convert prints the reason).
struct FileErrorReason {
    int number;
    const char* reason;
};
std::span<const FileErrorReason> fileErrorReasons();
// The reason of a number in that list; nullptr for any other number.
const char* fileErrorReason(int number);

// What a failing call of the host means as a file error, by its errno: opening, creating, linking
// or renaming (where `folder` tells a missing file, 53, from a missing folder, 76), reading the
// bytes, or writing and flushing them.
enum class FileStep { Open, Create, Read, Write };
enum class FolderOnPath { Exists, Missing };
int fileErrorNumber(int errnoValue, FileStep step, DeviceNameError deviceError, FolderOnPath folder);
// The same for a call on the file `name`, whose folder is looked up.
int fileErrorNumber(int errnoValue, FileStep step, DeviceNameError deviceError, const std::string& name);

// Raises 75 for a folder and the device error for anything else that is not a regular file, by
// the file's mode as the host reports it.
void checkKindOfFile(unsigned mode, DeviceNameError deviceError);

// Raises 52 for an empty name, the device error, or 64 for a forbidden character. Both
// replaceFile and openForReading check the name first.
void checkFileName(const std::string& name, DeviceNameError deviceError);

// A file opened for reading, closed when the object goes.
class ReadableFile {
public:
    explicit ReadableFile(int descriptor) : descriptor_(descriptor) {}
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    ReadableFile& operator=(ReadableFile&&) = delete;

    // Fills `bytes` up to the end of the file and returns how many it got; a failing read raises
    // its error (57 for a device error).
    std::size_t read(std::span<std::uint8_t> bytes);
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// Opens the file of that name, or when none exists the one file of its folder whose name matches
// without regard to ASCII case, with a shared lock: other readers may open it, writers may not.
// Raises 53 for a missing file, 76 for a missing folder, 75 for a folder, 70 for a lock, the
// device error for anything but a regular file (without waiting for a pipe's writer).
ReadableFile openForReading(const std::string& name, DeviceNameError deviceError);
