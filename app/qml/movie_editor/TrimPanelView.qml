import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reelwick

// Moves the start and the end of one cut frame by frame; the video shows the edge being moved.
ColumnLayout {
    id: view
    property TrimPanel panel
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: qsTr("Обрезка")
            font.pixelSize: 16
            font.bold: true
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
        }
        Label {
            objectName: "trimLength"
            text: view.panel.playedText
            color: Theme.onSurface
            font.family: "monospace"
        }
    }

    Item {
        id: strip
        objectName: "trimStrip"
        Layout.fillWidth: true
        implicitHeight: 68
        readonly property real track: Math.max(1, width - 40)

        Row {
            x: 20
            y: 6
            Repeater {
                model: view.panel.slotPictures
                Rectangle {
                    width: strip.track / 10
                    height: 56
                    radius: 5
                    color: "#20242B"
                    clip: true
                    Accessible.ignored: true
                    Image {
                        anchors.fill: parent
                        visible: modelData !== ""
                        source: modelData
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                }
            }
        }
        Rectangle {
            x: 20
            y: 6
            width: Math.max(0, view.panel.px(view.panel.a, strip.width) - 20)
            height: 56
            color: "#8A000000"
        }
        Rectangle {
            readonly property real from: view.panel.px(view.panel.b, strip.width)
            x: from
            y: 6
            width: Math.max(0, strip.width - 20 - from)
            height: 56
            color: "#8A000000"
        }
        Rectangle {
            x: view.panel.px(view.panel.a, strip.width)
            y: 5
            width: view.panel.px(view.panel.b, strip.width) - x
            height: 58
            color: "transparent"
            border.width: 2
            border.color: "#FF8A3D"
        }

        component Handle: Item {
            id: handle
            property bool start
            readonly property var area: {
                view.panel.a;
                view.panel.b;
                return view.panel.handleArea(start, strip.width);
            }
            readonly property bool active: view.panel.startActive === start
            x: area.x
            width: area.width
            height: strip.height
            Accessible.role: Accessible.Slider
            Accessible.name: start ? qsTr("Начало фрагмента") : qsTr("Конец фрагмента")
            Accessible.description: start ? view.panel.startText : view.panel.endText
            Accessible.onIncreaseAction: view.panel.stepEdge(start, 1)
            Accessible.onDecreaseAction: view.panel.stepEdge(start, -1)

            Rectangle {
                x: handle.area.gripX
                y: 3
                width: 10
                height: strip.height - 6
                radius: 4
                color: handle.active ? "#FF8A3D" : "#FFB27A"
                Rectangle {
                    anchors.centerIn: parent
                    width: 2
                    height: 19
                    color: "#1A1206"
                }
            }
            MouseArea {
                anchors.fill: parent
                property bool moved: false
                onPressed: mouse => {
                    moved = false;
                    view.panel.beginDrag(handle.start, handle.x + mouse.x);
                }
                onPositionChanged: mouse => {
                    moved = true;
                    view.panel.dragTo(handle.start, handle.x + mouse.x, strip.width);
                }
            }
        }
        Handle {
            objectName: "startHandle"
            start: true
        }
        Handle {
            objectName: "endHandle"
            start: false
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 6
        Chip {
            objectName: "startChip"
            text: view.panel.startText
            checked: view.panel.startActive
            Accessible.name: qsTr("Начало фрагмента") + " " + text
            onClicked: {
                view.panel.edge(true, view.panel.a);
                checked = Qt.binding(() => view.panel.startActive);
            }
        }
        Chip {
            objectName: "endChip"
            text: view.panel.endText
            checked: !view.panel.startActive
            Accessible.name: qsTr("Конец фрагмента") + " " + text
            onClicked: {
                view.panel.edge(false, view.panel.b);
                checked = Qt.binding(() => !view.panel.startActive);
            }
        }
        IconButton {
            objectName: "frameBackButton"
            tip: qsTr("На кадр назад")
            iconName: "chevron-left"
            onClicked: view.panel.nudge(-1)
        }
        IconButton {
            objectName: "frameForwardButton"
            tip: qsTr("На кадр вперёд")
            iconName: "chevron-right"
            onClicked: view.panel.nudge(1)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "trimCancelButton"
            text: qsTr("Отмена")
            flat: true
            Accessible.name: text
            onClicked: view.panel.cancel()
        }
        Button {
            objectName: "trimDoneButton"
            text: qsTr("Готово")
            icon.source: "qrc:/Reelwick/assets/icons/check.svg"
            highlighted: true
            Accessible.name: text
            onClicked: view.panel.done()
        }
    }
}
