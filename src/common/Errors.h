#pragma once

#include <exception>
#include <stdexcept>

// Ends an operation without a message: ReportDbError shows nothing for it.
class SilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "silent abort"; }
};

// An invalid floating-point operation (division by zero, a number out of range in a calculation).
class InvalidFloatOperation : public std::runtime_error {
public:
    InvalidFloatOperation() : std::runtime_error("invalid floating-point operation") {}
};
