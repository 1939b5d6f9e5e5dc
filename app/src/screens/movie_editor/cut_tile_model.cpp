/*
 * Offers the strip's tiles to QML as a flat list and turns each new set of tiles into small row
 * changes. Rows are matched by position, not identity: surplus rows leave at the end, the rest are
 * compared in place, and new ones are appended. This lets a view keep its existing delegates, at
 * the price that removing a middle cut appears as changed rows plus one removed at the end.
 */
#include "screens/movie_editor/cut_tile_model.h"

namespace reelwick {

int CutTileModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so any valid parent reports none.
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant CutTileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= m_tiles.size()) return {};
    const Tile& tile = m_tiles[std::size_t(index.row())];
    switch (role) {
    case WidthRole:
        return tile.width;
    case HomeXRole:
        return tile.homeX;
    case PicturesRole:
        return tile.pictures;
    case LabelRole:
        return tile.label;
    case CurrentRole:
        return tile.current;
    case PlayheadXRole:
        return tile.playheadX;
    default:
        return {};
    }
}

QHash<int, QByteArray> CutTileModel::roleNames() const
{
    return { { WidthRole, "tileWidth" }, { HomeXRole, "homeX" }, { PicturesRole, "pictures" },
        { LabelRole, "label" }, { CurrentRole, "current" }, { PlayheadXRole, "playheadX" } };
}

void CutTileModel::update(std::vector<Tile> tiles)
{
    // Positions are set here, replacing what the caller passed, and before the comparison below,
    // since one wider tile moves all that follow. Widths 100, 60 and 80 give 0, 100 and 160, with
    // a total of 240.
    double x = 0;
    for (Tile& tile : tiles) {
        tile.homeX = x;
        x += tile.width;
    }
    const std::size_t kept = std::min(tiles.size(), m_tiles.size());
    if (tiles.size() < m_tiles.size()) {
        // Qt requires the rows to change between the begin and end calls; the last row is
        // inclusive, hence the -1.
        beginRemoveRows({}, int(kept), int(m_tiles.size()) - 1);
        m_tiles.resize(kept);
        endRemoveRows();
    }
    for (std::size_t row = 0; row < kept; ++row) {
        const Tile& now = tiles[row];
        Tile& was = m_tiles[row];
        if (now == was) continue;
        // Naming the changed roles spares a view from refreshing the others, such as the pictures
        // when only the playhead moved.
        QList<int> roles;
        if (now.width != was.width) roles << WidthRole;
        if (now.homeX != was.homeX) roles << HomeXRole;
        if (now.pictures != was.pictures) roles << PicturesRole;
        if (now.label != was.label) roles << LabelRole;
        if (now.current != was.current) roles << CurrentRole;
        if (now.playheadX != was.playheadX) roles << PlayheadXRole;
        was = now;
        emit dataChanged(index(int(row)), index(int(row)), roles);
    }
    if (tiles.size() > kept) {
        beginInsertRows({}, int(kept), int(tiles.size()) - 1);
        m_tiles.insert(m_tiles.end(), tiles.begin() + std::ptrdiff_t(kept), tiles.end());
        endInsertRows();
    }
    if (x != m_totalWidth) {
        m_totalWidth = x;
        emit totalWidthChanged();
    }
}

int CutTileModel::dropIndex(int index, double centre) const
{
    // The other tiles closed up without it: it goes after every one whose middle it has passed.
    int target = 0;
    // With widths 100, 60 and 80, dragging tile 0 to centre 100 passes the middle at 30 but not
    // the one at 100, so it lands at 1. The result counts places with the dragged tile taken out.
    double x = 0;
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        if (int(i) == index) continue;
        if (centre > x + m_tiles[i].width / 2) ++target;
        x += m_tiles[i].width;
    }
    return target;
}

} // namespace reelwick
