// Keeping the picture being drawn against a crash. The keeper holds the picture the program last
// showed whole and writes it, a few seconds after its last change and at most 30 s after its
// first change not yet kept, to FOLDER/zel-PID.pic in the picture file format, with
// FOLDER/zel-PID.txt beside it (the time and the name last loaded or saved), each replaced whole.
// The program's .txt stays locked while it runs, so a file from a program no longer running is
// one whose .txt nobody locks. A save removes both; a normal end moves them to last-quit.pic and
// last-quit.txt, replacing any there. A keep that fails is not the program's failure: it says so
// once on standard error and is tried again at the next change. Times are milliseconds of the
// host's clock (the virtual clock headless). The folder's rules (which names are the keeper's,
// the marker, who may write there) are in recovery_folder.h.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"

using KeeperTime = std::chrono::milliseconds;

inline constexpr KeeperTime keepAfterQuiet{3000};  // after the last change
inline constexpr KeeperTime keepAtLatest{30'000};  // after the first change not yet kept

// A picture left by a program that no longer runs.
struct LeftPicture {
    std::filesystem::path picture;
    std::string keptAt;  // as written beside it; "" when unknown
    std::string name;    // the name last loaded or saved; "" when none
    std::filesystem::file_time_type written;
};

// $XDG_STATE_HOME/zel/recovery, else ~/.local/state/zel/recovery; "" when neither is known.
std::filesystem::path defaultRecoveryFolder();

// The pictures in `folder` that no running program keeps, newest first.
std::vector<LeftPicture> findLeftPictures(const std::filesystem::path& folder);

// The one console line that tells of them (left must not be empty).
std::string leftPicturesNotice(const std::vector<LeftPicture>& left);

// zel-PID, the stem of this process's files.
std::string processKeepStem();

class PictureKeeper {
public:
    // `recovering`: the left picture the program loads at start (zel --recover); once loaded it
    // is kept as this program's own and the left one removed. `stem` names this program's files
    // (FOLDER/STEM.pic); a host whose runs share one process number gives each a stem of its own.
    PictureKeeper(std::filesystem::path folder, std::optional<LeftPicture> recovering,
                  std::string stem = processKeepStem());
    // A run that ends without leaveGraphics (a signal, the end of a script) keeps what is pending
    // and leaves the files under this program's name.
    ~PictureKeeper();
    PictureKeeper(const PictureKeeper&) = delete;
    PictureKeeper& operator=(const PictureKeeper&) = delete;

    // The first whole picture is the one the run starts with, which needs no keeping.
    void pictureWhole(const DisplayMemory& picture, KeeperTime now);
    void pictureStored(std::string_view name, PictureStore how, const DisplayMemory& picture);
    // Keeps the picture when it is due.
    void tick(KeeperTime now);
    // Keeps what is pending at once.
    void keepNow();
    // The normal end: keeps what is pending and moves the files to last-quit.*.
    void finishRun();

    std::filesystem::path picturePath() const;
    // Whether the last whole picture differs from the one last loaded or saved (or the start).
    bool unsaved() const { return latest_ && safe_ && *latest_ != *safe_; }
    // A left picture the program is to load after all (the window's R at the start), as with
    // zel --recover; the name it was last loaded or saved under for the file being loaded when
    // that is the one to recover.
    void recoverLater(LeftPicture left) { recovering_ = std::move(left); }
    std::optional<std::string> recoveredName(std::string_view path) const
    {
        if (!recovering_ || path != recovering_->picture.string()) return std::nullopt;
        return recovering_->name;
    }

    // Writes the pending picture to its file with only the calls a signal handler may make, while
    // nothing else touches the keeper (the program waits on a write).
    void keepFromSignal() const;

private:
    // Whether the last whole picture is neither the safe one nor written to the keep file yet.
    bool unkept() const;
    void armForSignals();
    void keep();
    void removeOwnFiles();
    void writeAbout();
    void noteFailure(const std::string& what);

    std::filesystem::path folder_;
    std::string stem_;
    std::optional<LeftPicture> recovering_;
    std::string name_;
    std::optional<DisplayMemory> latest_;   // the last whole picture
    std::optional<DisplayMemory> safe_;     // the picture as last loaded or saved (or the start)
    std::optional<DisplayMemory> written_;  // what this program's file holds
    std::uint64_t changes_ = 0;
    std::uint64_t failedAt_ = ~std::uint64_t{0};  // the change whose keep failed
    KeeperTime lastChange_{};
    std::optional<KeeperTime> pendingSince_;
    int aboutLock_ = -1;  // the descriptor of this program's .txt, locked while the run lasts
    bool failureSaid_ = false;
    bool scrapRemoved_ = false;  // by the first keep
    bool finished_ = false;
    std::string pictureText_;  // picturePath() and the temporary beside it, made before a signal needs them
    std::string temporaryText_;
};

// SIGTERM and SIGHUP end the run through the host: the handler only notes the signal, and the
// host keeps the picture and throws ProgramExit (128 + the signal) at its next call.
void catchEndSignals();
int endSignalCaught();  // 0 while none came

// Around a write that may wait for ever (a console line to a pipe nobody reads): SIGTERM or
// SIGHUP meanwhile keeps the pending picture from the handler and ends the program at once with
// 128 + the signal, since the host's next call may never come.
class OutputMayBlock {
public:
    OutputMayBlock();
    ~OutputMayBlock();
    OutputMayBlock(const OutputMayBlock&) = delete;
    OutputMayBlock& operator=(const OutputMayBlock&) = delete;
};

// A console line on standard output, under OutputMayBlock.
void writeStandardOutputLine(std::string_view text);
