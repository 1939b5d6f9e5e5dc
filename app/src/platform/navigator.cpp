#include "platform/navigator.h"

namespace reelwick {

Navigator::Navigator(QObject* parent)
    : QObject(parent)
{
    m_pages.append({ QStringLiteral("home"), {} });
}

void Navigator::push(const QString& screen, const QVariantMap& properties)
{
    m_pages.append({ screen, properties });
    emit pushed(screen, properties);
    emit depthChanged();
}

void Navigator::pop()
{
    if (m_pages.size() <= 1) return;
    m_pages.removeLast();
    emit popped();
    emit depthChanged();
}

} // namespace reelwick
