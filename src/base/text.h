#pragma once

#include <string>

// The text type of the whole core.
namespace orv {

// Texts are sequences of code points, so that every position the system reports is an index
// into them; bytes exist only at file, console and widget boundaries.
using Text = std::u32string;

} // namespace orv
