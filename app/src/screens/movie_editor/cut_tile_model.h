// The tiles of the movie editor's strip of cuts as a list model that changes in place: a position
// report changes one tile's playhead, not the list, so the view keeps its tiles (and a finger on one
// of them) while the edit plays.
#pragma once

#include "screens/movie_editor/cut_strip.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace reelwick {

class CutTileModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the movie editor")
    Q_PROPERTY(double totalWidth READ totalWidth NOTIFY totalWidthChanged)

public:
    enum Role {
        WidthRole = Qt::UserRole + 1,
        HomeXRole,
        PicturesRole,
        LabelRole,
        CurrentRole,
        PlayheadXRole
    };

    // What one tile shows.
    struct Tile {
        double width = 0;
        double homeX = 0; // its place in the strip
        QStringList pictures;
        QString label;
        bool current = false;
        double playheadX = -1;
        friend bool operator==(const Tile&, const Tile&) = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    double totalWidth() const { return m_totalWidth; }
    const std::vector<Tile>& tiles() const { return m_tiles; }

    // Takes the tiles as they are now: rows are added or removed at the end, and a row that stays
    // reports only the roles that changed.
    void update(std::vector<Tile> tiles);

    // Where tile `index` lands when it is dropped with its centre at `centre`.
    Q_INVOKABLE int dropIndex(int index, double centre) const;

signals:
    void totalWidthChanged();

private:
    std::vector<Tile> m_tiles;
    double m_totalWidth = 0;
};

} // namespace reelwick
