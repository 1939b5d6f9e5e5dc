// The one dark theme of the studio, with its orange accent.
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace reelwick {

struct ThemeColors {
    QRgb background; // page background
    QRgb primary; // accent: filled buttons, progress bars, selection
    QRgb onPrimary;
    QRgb surface; // app bars, dialogs, menus
    QRgb onSurface;
    QRgb error;
    QRgb cursor;
    QRgb selection;
};

extern const ThemeColors studioTheme;

// The theme as QML sees it.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor cursor READ cursor CONSTANT)
    Q_PROPERTY(QColor selection READ selection CONSTANT)

public:
    using QObject::QObject;
    QColor background() const { return QColor::fromRgba(studioTheme.background); }
    QColor primary() const { return QColor::fromRgba(studioTheme.primary); }
    QColor onPrimary() const { return QColor::fromRgba(studioTheme.onPrimary); }
    QColor surface() const { return QColor::fromRgba(studioTheme.surface); }
    QColor onSurface() const { return QColor::fromRgba(studioTheme.onSurface); }
    QColor error() const { return QColor::fromRgba(studioTheme.error); }
    QColor cursor() const { return QColor::fromRgba(studioTheme.cursor); }
    QColor selection() const { return QColor::fromRgba(studioTheme.selection); }
};

} // namespace reelwick
