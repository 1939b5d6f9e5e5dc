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
        width: {
            let total = 0;
            for (const tile of strip.editor.tiles)
                total += tile.width;
            return total;
        }

        Repeater {
            model: strip.editor.tiles
            Rectangle {
                id: tile
                objectName: "cutTile" + index
                readonly property real homeX: {
                    let x = 0;
                    for (let i = 0; i < index; ++i)
                        x += strip.editor.tiles[i].width;
                    return x;
                }
                x: homeX
                y: 2
                z: dragArea.drag.active ? 2 : 1
                width: modelData.width
                height: 62
                radius: 4
                color: "#244042"
                border.width: 2
                border.color: modelData.current ? "#FF8A3D" : "#3A404A"
                clip: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Фрагмент") + " " + (index + 1)
                Accessible.selected: modelData.current
                Accessible.onPressAction: strip.editor.tapTile(index, 0, width)

                Row {
                    x: 2
                    y: 2
                    Repeater {
                        id: pictures
                        model: modelData.pictures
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
                    text: modelData.label
                    font.pointSize: 11
                    color: "white"
                    background: Rectangle {
                        color: "#DE000000"
                    }
                    Accessible.ignored: true
                }
                Rectangle {
                    visible: modelData.playheadX >= 0
                    x: 3 + modelData.playheadX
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
                    onClicked: mouse => strip.editor.tapTile(index, mouse.x, tile.width)
                    onPressAndHold: {
                        strip.editor.pauseForDrag();
                        drag.target = tile;
                    }
                    onReleased: {
                        if (drag.target === null)
                            return;
                        drag.target = null;
                        const centre = tile.x + tile.width / 2;
                        let target = 0;
                        let x = 0;
                        const tiles = strip.editor.tiles;
                        for (let i = 0; i < tiles.length; ++i) {
                            if (i === index)
                                continue;
                            if (centre > x + tiles[i].width / 2)
                                target += 1;
                            x += tiles[i].width;
                        }
                        tile.x = Qt.binding(() => tile.homeX);
                        if (target !== index)
                            strip.editor.moveCut(index, target);
                    }
                }
            }
        }
    }
}
