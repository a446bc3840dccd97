/*
 * Opens web addresses through a replaceable function kept in a static, and through Qt's desktop
 * services as long as that function is empty.
 */
#include "ui/browser.h"

#include <QDesktopServices>

#include <utility>

namespace orv {

namespace {

BrowserOpener& browser_opener() {
    static BrowserOpener opener;
    return opener;
}

} // namespace

void set_browser_opener(BrowserOpener opener) { browser_opener() = std::move(opener); }

bool open_in_browser(const QUrl& address) {
    if (const BrowserOpener& opener = browser_opener()) return opener(address);
    return QDesktopServices::openUrl(address);
}

} // namespace orv
