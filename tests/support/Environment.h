#pragma once
// Sets an environment variable for a scope, or unsets it, and puts the old value back.

#include <cstdlib>
#include <optional>
#include <string>

class TEnvironment {
public:
    TEnvironment(const char* AName, const char* Value) : Name(AName) {
        if (const char* old = std::getenv(Name)) Old = old;
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;
    ~TEnvironment() {
        if (Old)
            setenv(Name, Old->c_str(), 1);
        else
            unsetenv(Name);
    }

private:
    const char* Name;
    std::optional<std::string> Old;
};
