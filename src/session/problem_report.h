#pragma once

#include <optional>
#include <string>

#include "base/text.h"

// The problem report's steps and messages, below the window: the window supplies only what needs
// its widgets, the capture and the comment box.
namespace orv {

class Session;

// What only the window can do for a report.
class ReportWindow {
  public:
    virtual ~ReportWindow() = default;
    // The window's inside as the person left it, encoded as JPEG; empty when it could not be taken.
    virtual std::string capture_jpeg() = 0;
    // A box of several lines offering `offered`; nothing when the person cancels.
    virtual std::optional<Text> ask_comment(const Text& title, const Text& prompt,
                                            const Text& offered) = 0;
};

// The one message box that ends a report.
struct ReportNotice {
    bool error = false; // an error box, else an information box
    Text title;
    Text text;
};

// "Signaler un problème": the capture saved, the comment asked for, the report mailed with the
// expression `expression`. A comment that could not be sent stays in `unsent_comment`, to be
// offered again rather than typed a second time.
ReportNotice signalement_probleme(const Session& session, const Text& expression,
                                  ReportWindow& window, Text& unsent_comment);

} // namespace orv
