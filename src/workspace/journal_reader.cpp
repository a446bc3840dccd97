#include "workspace/journal_reader.h"

#include <algorithm>

#include "base/platform_text.h"
#include "base/unicode.h"

namespace orv {

namespace {

// A text result may hold line breaks; past this many lines its closing quote is taken as lost.
constexpr size_t most_result_lines = 100;

// The quote-and-bracket check of a request, walked once along the lines so that every " = "
// can ask whether the expression before it would have been accepted, without walking it again.
class BalanceWalk {
  public:
    void reset() {
        open_.clear();
        inside_text_ = false;
        failed_ = false;
    }
    void step(char32_t c) {
        if (c == U'"') {
            inside_text_ = !inside_text_;
            return;
        }
        if (inside_text_ || failed_) return;
        if (c == U'(' || c == U'[') {
            open_.push_back(c);
        } else if (c == U')' || c == U']') {
            const char32_t expected = c == U')' ? U'(' : U'[';
            if (open_.empty() || open_.back() != expected)
                failed_ = true;
            else
                open_.pop_back();
        }
    }
    // Everything walked so far would pass the check: quotes paired, brackets closed.
    bool balanced() const { return !inside_text_ && !failed_ && open_.empty(); }

  private:
    std::vector<char32_t> open_;
    bool inside_text_ = false;
    bool failed_ = false;
};

std::vector<std::u32string_view> split_lines(std::u32string_view text) {
    std::vector<std::u32string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(U'\n', start);
        const size_t next = end == std::u32string_view::npos ? text.size() : end + 1;
        if (end == std::u32string_view::npos) end = text.size();
        std::u32string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

Text latin1_text(std::string_view bytes) {
    Text text;
    text.reserve(bytes.size());
    for (char c : bytes) text.push_back(static_cast<unsigned char>(c));
    return text;
}

size_t quote_count(std::u32string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), U'"'));
}

// Where the entry's separator stands in `line`, the walk having seen the lines before it: the
// first " = " with a balanced, non-blank expression before it.
std::optional<size_t> separator_in(std::u32string_view line, BalanceWalk& walk,
                                   bool expression_started) {
    constexpr std::u32string_view separator = U" = ";
    bool seen_text = expression_started;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line.substr(i, separator.size()) == separator && seen_text && walk.balanced()) return i;
        walk.step(line[i]);
        if (!is_space(line[i])) seen_text = true;
    }
    return std::nullopt;
}

} // namespace

std::vector<JournalEntry> read_journal_entries(std::string_view bytes) {
    // A journal that does not read in this platform's encoding most likely comes from the other
    // platform, whose code page has ISO-8859-1's letters.
    std::optional<Text> decoded = decode_platform(bytes);
    if (!decoded) decoded = latin1_text(bytes);
    const Text& text = *decoded;
    const std::vector<std::u32string_view> lines = split_lines(text);

    std::vector<JournalEntry> entries;
    BalanceWalk walk;
    Text pending; // the lines of an expression that goes on below
    bool pending_started = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::u32string_view line = lines[k];
        if (!pending.empty()) walk.step(U'\n');
        const std::optional<size_t> at = separator_in(line, walk, pending_started);
        if (!at) {
            if (!pending.empty()) pending += U'\n';
            pending += line;
            pending_started = pending_started || !trim(line).empty();
            continue;
        }
        JournalEntry entry;
        entry.expression = pending.empty() ? Text(line.substr(0, *at))
                                           : pending + U'\n' + Text(line.substr(0, *at));
        entry.result = Text(line.substr(*at + 3));
        // A text result is written with its quotes: an odd count means it goes on below.
        if (!entry.result.empty() && entry.result.front() == U'"') {
            size_t quotes = quote_count(entry.result);
            for (size_t more = 0;
                 quotes % 2 != 0 && more < most_result_lines && k + 1 < lines.size(); ++more) {
                ++k;
                entry.result += U'\n';
                entry.result += lines[k];
                quotes += quote_count(lines[k]);
            }
        }
        entry.expression = trim(entry.expression);
        entries.push_back(std::move(entry));
        pending.clear();
        pending_started = false;
        walk.reset();
    }
    return entries;
}

} // namespace orv
