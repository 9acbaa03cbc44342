// The whole mapping of the host's errno values to the file errors: the values that have a number
// of their own, and for every other value of every step a number from the list the program shows.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "files/file_access.h"

namespace {

constexpr DeviceNameError picture = DeviceNameError::IllegalFunctionCall;

struct Mapping {
    int errnoValue;
    FileStep step;
    FolderOnPath folder;
    int number;
};

TEST(FileErrors, EveryErrnoOfEveryStepGivesANumberFromTheListAndTheKnownOnesTheirOwn)
{
    const Mapping known[] = {
        {ENOENT, FileStep::Open, FolderOnPath::Exists, 53},
        {ENOENT, FileStep::Open, FolderOnPath::Missing, 76},
        {ENOENT, FileStep::Create, FolderOnPath::Missing, 76},
        {ENOTDIR, FileStep::Open, FolderOnPath::Exists, 76},
        {ELOOP, FileStep::Create, FolderOnPath::Exists, 76},
        {EACCES, FileStep::Open, FolderOnPath::Exists, 75},
        {EPERM, FileStep::Create, FolderOnPath::Exists, 75},
        {EISDIR, FileStep::Open, FolderOnPath::Exists, 75},
        {EROFS, FileStep::Create, FolderOnPath::Exists, 75},
        {ETXTBSY, FileStep::Open, FolderOnPath::Exists, 75},
        {EMFILE, FileStep::Open, FolderOnPath::Exists, 67},
        {ENFILE, FileStep::Create, FolderOnPath::Exists, 67},
        {ENOSPC, FileStep::Create, FolderOnPath::Exists, 67},
        {EDQUOT, FileStep::Create, FolderOnPath::Exists, 67},
        {EWOULDBLOCK, FileStep::Open, FolderOnPath::Exists, 70},
        {ENAMETOOLONG, FileStep::Create, FolderOnPath::Exists, 64},
        {ENXIO, FileStep::Open, FolderOnPath::Exists, 5},
        {ENODEV, FileStep::Open, FolderOnPath::Exists, 5},
        {EIO, FileStep::Open, FolderOnPath::Exists, 57},
        {EIO, FileStep::Read, FolderOnPath::Exists, 57},
        {EIO, FileStep::Write, FolderOnPath::Exists, 57},
        {EINVAL, FileStep::Read, FolderOnPath::Exists, 57},
        {ENOSPC, FileStep::Write, FolderOnPath::Exists, 61},
        {EDQUOT, FileStep::Write, FolderOnPath::Exists, 61},
        {EFBIG, FileStep::Write, FolderOnPath::Exists, 61},
        {EINVAL, FileStep::Open, FolderOnPath::Exists, 53},
        {EINVAL, FileStep::Create, FolderOnPath::Exists, 75},
    };
    for (const Mapping& m : known) {
        EXPECT_EQ(fileErrorNumber(m.errnoValue, m.step, picture, m.folder), m.number)
            << "errno " << m.errnoValue << " at step " << static_cast<int>(m.step);
    }
    EXPECT_EQ(fileErrorNumber(ENXIO, FileStep::Open, DeviceNameError::DeviceUnavailable, FolderOnPath::Exists), 68);

    std::set<int> listed;
    for (const FileErrorReason& entry : fileErrorReasons()) {
        listed.insert(entry.number);
        EXPECT_STRNE(entry.reason, "");
    }
    for (int errnoValue = 1; errnoValue < 134; ++errnoValue) {
        for (const FileStep step : {FileStep::Open, FileStep::Create, FileStep::Read, FileStep::Write}) {
            for (const FolderOnPath folder : {FolderOnPath::Exists, FolderOnPath::Missing}) {
                for (const DeviceNameError device :
                     {DeviceNameError::IllegalFunctionCall, DeviceNameError::DeviceUnavailable}) {
                    const int number = fileErrorNumber(errnoValue, step, device, folder);
                    EXPECT_TRUE(listed.contains(number)) << "errno " << errnoValue << " gives " << number;
                }
            }
        }
    }
    EXPECT_EQ(fileErrorReason(57), std::string("a device error while reading or writing"));
    EXPECT_EQ(fileErrorReason(58), nullptr);
}

}  // namespace
