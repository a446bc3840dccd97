#pragma once

#include <memory>

// The FEC family's part of the session.
namespace orv {

class FecTable;

// What the FEC family keeps between operations.
struct FecState {
    // The loaded entries; created on first use, so a session that never loads a FEC holds none.
    std::shared_ptr<FecTable> multifec;
};

} // namespace orv
