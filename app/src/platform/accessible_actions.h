// What a screen reader, voice control or desktop automation does through AT-SPI reaches the
// controls: "Press" clicks a button (and opens a drop-down), "Toggle" flips a switch or check box,
// "Increase" and "Decrease" move a slider a step as a drag would. Qt Quick Controls 6.4 expose these
// actions but act on them only where a page handles them itself; this makes every control do so,
// once for the whole studio.
#pragma once

class QObject;

namespace reelwick {

// Installs the wiring for the process; controls are wired as assistive technology first reaches them.
// A text field named through AccessibleName (a password field) gets an interface of the studio's own.
void installAccessibleActions();

// Makes the next query for `item` build its interface anew (after it was given its name).
void refreshAccessibleInterface(QObject* item);

} // namespace reelwick
