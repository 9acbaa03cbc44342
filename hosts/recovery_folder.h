// The recovery folder's rules: which names in it are the keeper's own, the marker that makes a
// folder the keeper's, who may write in it, and the tidying of what ended programs left there.
// Nothing here reads, moves or removes a file whose name is not of the keeper's own pattern; a
// name that looks like one but does not parse is passed over. Refusals are one console line.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The hidden file that marks a folder the keeper made, or took on while it was empty or held
// only the keeper's own files.
inline constexpr std::string_view recoveryMarkerName = ".zel-recovery";

// Signature FD, segment B800h, offset 0, length 4000h: the header every saved picture has, and
// the length of a kept picture file with it.
inline constexpr char keptPictureHeader[] = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\x00', '\x40'};
inline constexpr std::size_t keptPictureBytes = sizeof keptPictureHeader + 16384;

// A name of the keeper's own pattern: STEM.pic or STEM.txt, or the hidden .STEM.pic.PID.tmp or
// .STEM.txt.PID.tmp that PID writes before renaming it to its name. A stem is last-quit, or zel-
// and up to 40 lowercase letters, digits and dashes, after an optional left-DIGITS- (the page's
// name for a picture an earlier run of it left).
struct KeptName {
    std::string stem;
    std::string extension;          // ".pic" or ".txt"
    std::optional<long> writerPid;  // a hidden file being written: the number of its writer
};
std::optional<KeptName> parseKeptName(std::string_view name);

enum class FolderMaking { LeaveMissing, MakeWhenMissing };

// Makes the folder ready to keep pictures in and returns "", or returns the one line that says
// why it cannot be used: it is not a folder; it belongs to another user, or others may write in it;
// it holds a file that is neither the marker nor of the keeper's pattern. A folder that is
// missing is left so or made (for this user only); one without the marker gets it.
std::string readyRecoveryFolder(const std::filesystem::path& folder, FolderMaking making);

// What ended programs left besides their pictures: a hidden file a kill cut short (its writer
// gone) is removed, unless it is a whole picture newer than its stem's .pic, which it then
// replaces; a .txt whose .pic never came, its program gone, is removed.
void tidyRecoveryFolder(const std::filesystem::path& folder);

// Whether the program that keeps under this stem still runs (it holds its .txt's lock).
bool stemRuns(const std::filesystem::path& folder, const std::string& stem);
