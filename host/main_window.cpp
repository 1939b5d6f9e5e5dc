#include "main_window.h"

#include "main.h"
#include "project_documents.h"

#include <QGuiApplication>
#include <algorithm>
#include <QPalette>
#include <QQuickView>
#include <QScreen>

namespace reelwick::host {

MainWindow::MainWindow(Messenger& messenger, ProjectDocuments& documents, QWidget* parent)
    : QMainWindow(parent), m_messenger(messenger)
{
    QRect visible(0, 0, 1440, 900);
    if (QScreen* screen = QGuiApplication::primaryScreen()) visible = screen->availableGeometry();
    QSize size(std::min(visible.width(), 1320), std::min(visible.height(), 860));
    setGeometry(QRect(QPoint(), size).translated(visible.center() - QRect(QPoint(), size).center()));
    setMinimumSize(390, 620);
    setWindowTitle(QStringLiteral("Reelwick Studio"));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor::fromRgbF(0.055f, 0.063f, 0.075f));
    setPalette(dark);

    m_preferences.emplace(messenger, QStringLiteral("studio/preferences"), Side::Host);
    m_preferences->setHandler([this](const MethodCall& call, const Responder& respond) { handlePreferences(call, respond); });
    documents.registerChannel(messenger);

    m_view = new QQuickView();
    QWidget* container = QWidget::createWindowContainer(m_view, this);
    container->setMinimumSize(390, 620);
    setCentralWidget(container);
    m_studio = runStudio(*m_view, messenger);
}

void MainWindow::handlePreferences(const MethodCall& call, const Responder& respond)
{
    if (call.method == QLatin1String("language") && call.argument.isText()) {
        respond.success();
        return;
    }
    respond.notImplemented();
}

} // namespace reelwick::host
