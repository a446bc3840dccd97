#pragma once

#include <string>

// What the problem reports say about the person's machine.
namespace orv {

struct SystemDescription {
    std::string login;  // the user's login name, empty when unknown
    std::string system; // the system's name and release, each empty when unknown
    std::string release;
    std::string machine;   // the machine's type (x86_64…)
    std::string processor; // the processor's marketing name where known, else the machine's type
};

SystemDescription describe_system();

} // namespace orv
