// The start of every in-process test: the program's whole mutable state put back as at the start
// of a run by its one reset (resetProgramState), in SetUp, so that no test depends on the tests
// that ran before it. Fixtures derive from FreshProgramTest or FreshProgramWithParam<Case>.
#pragma once
#include <gtest/gtest.h>

#include "shell/program_state.h"

template <typename Base>
class FreshProgram : public Base {
protected:
    void SetUp() override { resetProgramState(); }
};

using FreshProgramTest = FreshProgram<::testing::Test>;

template <typename Case>
using FreshProgramWithParam = FreshProgram<::testing::TestWithParam<Case>>;
