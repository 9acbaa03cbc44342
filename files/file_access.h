// Files by name for pictures and the loader program: the name checks, the host's failures turned
// into the numbered file errors, whole-file replacement that swaps a finished file in under the
// name, and reading with a case-blind fallback for names. Every failure raises its number; a failed
// replacement leaves any earlier file of that name byte for byte as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The number raised for a device name such as "LPT1:" (and for a name that is a device, pipe or
// socket on this host): pictures raise 5, the loader program 68.
enum class DeviceNameError { IllegalFunctionCall = 5, DeviceUnavailable = 68 };

// Raises 52 for an empty name, the device error, or 64 for a forbidden character. Both
// replaceFile and openForReading check the name first.
void checkFileName(const std::string& name, DeviceNameError deviceError);

// Writes the pieces, each in one write, to a new file beside `name`, flushes it to disk and
// renames it over `name`. An existing file keeps its permission bits and owner and must be
// writable by this user; another opener's lock on it raises 70.
void replaceFile(const std::string& name, std::span<const std::string_view> pieces, DeviceNameError deviceError);

// A file opened for reading, closed when the object goes.
class ReadableFile {
public:
    explicit ReadableFile(int descriptor) : descriptor_(descriptor) {}
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    ReadableFile& operator=(ReadableFile&&) = delete;

    // Fills `bytes` up to the end of the file and returns how many it got; a failing read counts
    // as the end of the file.
    std::size_t read(std::span<std::uint8_t> bytes);
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// Opens the file of that name, or when none exists the one file of its folder whose name matches
// without regard to ASCII case, with a shared lock: other readers may open it, writers may not.
// Raises 53 for a missing file, 76 for a missing folder, 75 for a folder, 70 for a lock.
ReadableFile openForReading(const std::string& name, DeviceNameError deviceError);
