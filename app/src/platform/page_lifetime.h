// When the controller of a page may go: once its work is done and the page's view is gone, whichever
// comes last. A page that slides away after its work is done still reads its controller, so the
// controller must not go before it.
#pragma once

#include <QObject>
#include <QPointer>

namespace reelwick {

class PageLifetime {
public:
    explicit PageLifetime(QObject* controller)
        : m_controller(controller)
    {
    }

    void viewAttached() { m_viewShown = true; }
    void viewGone()
    {
        m_viewShown = false;
        if (m_released && m_controller) m_controller->deleteLater();
    }
    // The controller's work is done.
    void release()
    {
        m_released = true;
        if (!m_viewShown && m_controller) m_controller->deleteLater();
    }

private:
    QPointer<QObject> m_controller;
    bool m_viewShown = false;
    bool m_released = false;
};

} // namespace reelwick
