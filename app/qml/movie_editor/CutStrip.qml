import QtQuick
import QtQuick.Controls
import Reelwick

// The cuts of the edit side by side, as wide as they play; tap to move the playhead, hold to reorder.
Flickable {
    id: strip
    objectName: "cutStrip"
    property MovieEditorScreen editor
    implicitHeight: 66
    contentWidth: row.width
    contentHeight: 66
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    onWidthChanged: editor.stripWidth = width
    Component.onCompleted: editor.stripWidth = width

    Item {
        id: row
        height: 66
        width: strip.editor.tiles.totalWidth

        // A model that changes in place: position reports move a tile's playhead without
        // rebuilding the tile under the user's finger.
        Repeater {
            model: strip.editor.tiles
            Rectangle {
                id: tile
                required property int index
                required property real tileWidth
                required property real homeX
                required property var pictures
                required property string label
                required property bool current
                required property real playheadX
                objectName: "cutTile" + index
                x: homeX
                y: 2
                z: dragArea.drag.active ? 2 : 1
                width: tileWidth
                height: 62
                radius: 4
                color: "#244042"
                border.width: 2
                border.color: current ? "#FF8A3D" : "#3A404A"
                clip: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Фрагмент") + " " + (index + 1)
                Accessible.selected: current
                Accessible.onPressAction: strip.editor.tapTile(index, 0, width)

                Row {
                    x: 2
                    y: 2
                    Repeater {
                        id: pictures
                        model: tile.pictures
                        Image {
                            width: (tile.width - 4) / pictures.count
                            height: 58
                            source: modelData
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            Accessible.ignored: true
                        }
                    }
                }
                Label {
                    x: 4
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    text: tile.label
                    font.pointSize: 11
                    color: "white"
                    background: Rectangle {
                        color: "#DE000000"
                    }
                    Accessible.ignored: true
                }
                Rectangle {
                    visible: tile.playheadX >= 0
                    x: 3 + tile.playheadX
                    y: 2
                    width: 2
                    height: 58
                    color: "white"
                    Accessible.ignored: true
                }
                MouseArea {
                    id: dragArea
                    anchors.fill: parent
                    pressAndHoldInterval: 450
                    drag.axis: Drag.XAxis
                    onClicked: mouse => strip.editor.tapTile(tile.index, mouse.x, tile.width)
                    onPressAndHold: {
                        strip.editor.pauseForDrag();
                        drag.target = tile;
                    }
                    onReleased: {
                        if (drag.target === null)
                            return;
                        drag.target = null;
                        const target = strip.editor.tiles.dropIndex(tile.index, tile.x + tile.width / 2);
                        tile.x = Qt.binding(() => tile.homeX);
                        if (target !== tile.index)
                            strip.editor.moveCut(tile.index, target);
                    }
                }
            }
        }
    }
}
