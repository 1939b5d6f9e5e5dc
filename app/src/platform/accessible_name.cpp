/*
 * Looks up an item's name among its direct children, and has the item's accessible interface
 * renewed when that name changes.
 */
#include "platform/accessible_name.h"

#include "platform/accessible_actions.h"

namespace reelwick {

QString AccessibleName::of(const QObject* item)
{
    const auto* name
        = item ? item->findChild<AccessibleName*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return name ? name->text() : QString();
}

void AccessibleName::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    // The parent is the named item itself.
    refreshAccessibleInterface(parent());
    emit textChanged();
}

} // namespace reelwick
