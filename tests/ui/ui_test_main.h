#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {

struct Suite {
    std::string name;
    std::function<std::unique_ptr<QObject>()> make;
};
std::vector<Suite>& suites();

// Each test file registers its Qt Test class with one of these.
template <class T> struct Registration {
    explicit Registration(const char* name) {
        suites().push_back({name, [] { return std::make_unique<T>(); }});
    }
};

} // namespace orv::test
