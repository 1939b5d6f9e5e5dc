/*
 * Passes the address to the desktop's URL handler and reports its result.
 */
#include "platform/browser.h"

#include <QDesktopServices>

namespace reelwick {

bool Browser::open(const QUrl& address)
{
    return QDesktopServices::openUrl(address);
}

} // namespace reelwick
