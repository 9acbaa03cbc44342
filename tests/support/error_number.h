// The number of the ZelError a call raises, 0 when it raises none, so that a table of cases can
// name the error each case expects.
#pragma once
#include "base/error.h"

template <typename Call>
int errorNumberOf(Call&& call)
{
    try {
        call();
    } catch (const ZelError& error) {
        return error.number();
    }
    return 0;
}
