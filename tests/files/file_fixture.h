// Shared by the file tests: the loader program's bytes, a working folder of the test's own, the
// error number an operation raises, and running an operation in a child process under a limit.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/fresh_program.h"
#include "tests/support/zel_run.h"

// The loader program, byte for byte.
extern const std::string expectedLoaderProgram;

// Runs each test inside a fresh temporary folder, so relative names land there, from the
// program's state at the start of a run.
class InTempFolder : public FreshProgramTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Names of the entries of the folder, sorted.
    std::vector<std::string> entries(const std::string& subfolder = ".") const;

    TempFolder folder;

private:
    std::string previous_;
};

// 0 when `operation` returns, otherwise the number of the ZelError it raised.
int errorOf(const std::function<void()>& operation);

enum class ChildLimit { FileSizeBytes, OpenFiles };

// Runs `operation` in a forked child with the limit lowered to `value` (SIGXFSZ ignored, so an
// oversized write fails instead of killing the child); returns the error number it raised.
int errorInChild(ChildLimit limit, long value, const std::function<void()>& operation);
