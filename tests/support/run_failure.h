// Checking that an operation ends the run with a given code.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "runtime/failure.h"

namespace testing_support {

// The code `operation` raised, or 0 when it completed.
inline int failureCode(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const doorrpt::RunFailure& failure) {
    return static_cast<int>(failure.error().code);
  }
  return 0;
}

// The full RunError `operation` raised; code 0 when it completed.
inline doorrpt::RunError failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const doorrpt::RunFailure& failure) {
    return failure.error();
  }
  return doorrpt::RunError{static_cast<doorrpt::FailCode>(0), 0};
}

// The failure `operation` raised, subject and all; code 0 when it completed.
inline doorrpt::RunFailure raisedBy(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const doorrpt::RunFailure& failure) {
    return failure;
  }
  return doorrpt::RunFailure({static_cast<doorrpt::FailCode>(0), 0});
}

}  // namespace testing_support
