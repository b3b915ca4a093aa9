#pragma once
// Tests that expect a file error: the exception itself, to check its cause, file and message.

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "files/CFileException.h"

// Runs ACTION, which is to raise a CFileException, and returns that exception. When ACTION
// raises none, the test fails with WHAT and nothing is returned.
template <class Action>
std::optional<CFileException> FileErrorOf(Action&& action, const char* what = "expected a file error")
{
    try {
        std::forward<Action>(action)();
    } catch (const CFileException& e) {
        return e;
    }
    ADD_FAILURE() << what;
    return std::nullopt;
}
