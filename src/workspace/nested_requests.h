#pragma once

#include "base/frontend.h"

// Requests started from inside a formula (EXP_LANCER), bounded so that a file that runs itself
// ends.
namespace orv {

// Requests started by EXP_LANCER inside one another: past this, a file that runs itself is
// stopped.
inline constexpr int max_nested_requests = 32;

enum class NestedRun { finished, runaway };

// The evaluation request as EXP_LANCER starts it inside the running one. The layer that owns
// requests provides it, so that the workspace never calls the request back itself.
class NestedRequests {
  public:
    virtual ~NestedRequests() = default;
    // False once max_nested_requests run inside one another; the refusal is remembered, so that
    // every request around it ends with the same message rather than hiding it.
    virtual bool admit() = 0;
    // Evaluates the input box as "EVALUER" would; `runaway` when a request inside was refused.
    virtual NestedRun run(Frontend& frontend) = 0;
};

} // namespace orv
