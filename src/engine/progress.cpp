/*
 * Reports long work to the frontend and brings back the wish to stop. should_stop counts down and
 * calls poll when the count runs out; poll reads the clock, tunes the count and asks the frontend
 * if enough time has passed. A ProgressStep swaps its own label and total into the shared Progress
 * and puts the former ones back when it ends.
 */
#include "engine/progress.h"

#include <algorithm>
#include <string>

#include "base/frontend.h"
#include "base/unicode.h"

namespace orv {

namespace {

using namespace std::chrono_literals;

constexpr auto ask_interval = 50ms;
// The clock is read about once per quarter millisecond of work; a hot loop pays a decrement
// most turns. The cap bounds the delay when the turns suddenly grow slow.
constexpr auto poll_interval = 250us;
constexpr int max_stride = 16;

} // namespace

Text grouped_count(uint64_t n) {
    const std::string digits = std::to_string(n);
    Text out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k && (digits.size() - k) % 3 == 0) out.push_back(U' ');
        out.push_back(static_cast<char32_t>(digits[k]));
    }
    return out;
}

// The first should_stop reads the clock at once, but as last_ask_ starts at now, the frontend is
// first asked after 50 ms, unless check_now forces it.
void Progress::begin(Frontend& frontend) {
    frontend_ = &frontend;
    interrupted_ = false;
    // Work that names no step of its own is the formula itself.
    label_ = U"Évaluation de la formule";
    total_ = 0;
    counted_ = false;
    countdown_ = stride_ = 1;
    start_ = last_poll_ = last_ask_ = Clock::now();
}

// Does nothing when no count is running, so a second call is harmless. The pointer is cleared
// first, so running() is already false while the frontend takes its display away.
void Progress::end() {
    if (!frontend_) return;
    Frontend* frontend = frontend_;
    frontend_ = nullptr;
    interrupted_ = false;
    frontend->end_progress();
}

bool Progress::poll(uint64_t done, bool ask_now) {
    const auto now = Clock::now();
    const auto since = now - last_poll_;
    // Aims at one clock read per 125 to 500 µs. Quick turns double the stride (1, 2, 4, 8, 16),
    // slow ones halve it, and anything between leaves it alone.
    if (since < poll_interval / 2)
        stride_ = std::min(stride_ * 2, max_stride);
    else if (since > poll_interval * 2)
        stride_ = std::max(stride_ / 2, 1);
    last_poll_ = now;
    countdown_ = stride_;
    // False is right here because both callers test interrupted_ before they call.
    if (!frontend_ || (!ask_now && now - last_ask_ < ask_interval)) return false;
    last_ask_ = now;
    ProgressReport report;
    report.step = counted_ ? label_ + U" " + grouped_count(done) : label_;
    // A total of 0 means unknown and leaves the share unset. 50 of 200 gives 0.25, and counts past
    // the total stay at 1.
    if (total_ > 0)
        report.share = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    report.seconds = std::chrono::duration<double>(now - start_).count();
    // The flag is only ever raised here; begin and end are what lower it.
    if (frontend_->report_progress(report)) interrupted_ = true;
    return interrupted_;
}

// The old label is moved out before the body overwrites it. The countdown of 1 makes the next
// should_stop poll instead of waiting out the former step's stride.
ProgressStep::ProgressStep(Progress& progress, std::u32string_view label, uint64_t total,
                           bool counted)
    : progress_(progress), label_(std::move(progress.label_)), total_(progress.total_),
      counted_(progress.counted_) {
    progress_.label_ = Text(label);
    progress_.total_ = total;
    progress_.counted_ = counted;
    progress_.countdown_ = 1;
}

// Steps must end in the reverse order of their start, as scoped objects do, or an outer step's
// label would be replaced by an inner one's.
ProgressStep::~ProgressStep() {
    progress_.label_ = std::move(label_);
    progress_.total_ = total_;
    progress_.counted_ = counted_;
}

} // namespace orv
