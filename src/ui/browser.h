#pragma once

#include <QUrl>

#include <functional>

// How the window opens a web address, and how tests stand in for the browser.
namespace orv {

// Opens an address in the system's default web browser; false when nothing could open it.
bool open_in_browser(const QUrl& address);

// What opens addresses: the system's browser unless a test puts another in its place. An empty
// function brings the system's back.
using BrowserOpener = std::function<bool(const QUrl&)>;
void set_browser_opener(BrowserOpener opener);

} // namespace orv
