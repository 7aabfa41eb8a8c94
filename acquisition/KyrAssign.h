#pragma once
// The refusal of an assignment between unrelated kinds of data-side objects.

#include <stdexcept>

class TComponent;

class EKyrAssign : public std::invalid_argument {
public:
    EKyrAssign() : std::invalid_argument("Cannot assign") {}
};

[[noreturn]] inline void KyrAssignError(const TComponent*) {
    throw EKyrAssign();
}
