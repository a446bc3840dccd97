#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "engine/value.h"

// The progress of long work: what step is running, how far it is, and whether the user asked it to
// stop.
namespace orv {

class Frontend;

inline constexpr std::u32string_view interruption_message =
    U"Erreur : calcul interrompu par l'utilisateur.";

// How a request tells the person what it is doing and learns that they want it stopped. Work
// stays on the caller's thread: long steps call `should_stop` as they go, and the frontend is
// asked at most every ~50 ms. Once it has said stop, every later check says so at once, so the
// work unwinds to the request whatever catches the failures on the way.
class Progress {
  public:
    using Clock = std::chrono::steady_clock;

    // The outermost request starts the count; nested requests share it.
    void begin(Frontend& frontend);
    // Ends the count and lets the frontend take its progress away.
    void end();
    bool running() const { return frontend_ != nullptr; }
    bool interrupted() const { return interrupted_; }

    // One call per unit of work: a decrement in most calls, a clock read now and then.
    bool should_stop(uint64_t done) {
        if (interrupted_) return true;
        if (--countdown_ > 0) return false;
        return poll(done, false);
    }
    // At a step's edges: asks the frontend whatever the time since the last question.
    bool check_now(uint64_t done = 0) { return interrupted_ || poll(done, true); }

  private:
    friend class ProgressStep;
    bool poll(uint64_t done, bool ask_now);

    Frontend* frontend_ = nullptr;
    bool interrupted_ = false;
    Text label_;
    uint64_t total_ = 0;
    bool counted_ = false;
    int countdown_ = 1;
    int stride_ = 1;
    Clock::time_point start_{}, last_poll_{}, last_ask_{};
};

// The step that runs for this object's lifetime ("Lecture du fichier", "Tour 12 345"); the step
// it replaced comes back after it. `total` units when the share done is known, 0 otherwise;
// `counted` writes the units done after the label.
class ProgressStep {
  public:
    ProgressStep(Progress& progress, std::u32string_view label, uint64_t total = 0,
                 bool counted = false);
    ~ProgressStep();
    ProgressStep(const ProgressStep&) = delete;
    ProgressStep& operator=(const ProgressStep&) = delete;

    bool should_stop(uint64_t done) { return progress_.should_stop(done); }
    bool check_now(uint64_t done = 0) { return progress_.check_now(done); }

  private:
    Progress& progress_;
    Text label_;
    uint64_t total_;
    bool counted_;
};

// 1234567 written "1 234 567".
Text grouped_count(uint64_t n);

} // namespace orv
