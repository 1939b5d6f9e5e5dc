import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import Reelwick

// The entrance card of the home screen: a new project or an open one. Narrower than 540 px the
// picture stands above the text; wider, the text takes the left and a larger picture the right.
Item {
    id: card
    objectName: "projectHomeHeader"
    property bool canCreate: true
    property bool canOpen: true
    signal create
    signal open
    readonly property bool wide: width >= 540

    implicitHeight: layout.implicitHeight + 40

    // A light card with a diagonal gradient, top left to bottom right.
    Shape {
        anchors.fill: parent
        Accessible.ignored: true
        readonly property real r: 20
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: card.width; y2: card.height
                GradientStop { position: 0; color: "#FFD9A4" }
                GradientStop { position: 0.57; color: "#FFEDCD" }
                GradientStop { position: 1; color: "#D7E8CC" }
            }
            startX: 20; startY: 0
            PathLine { x: card.width - 20; y: 0 }
            PathArc { x: card.width; y: 20; radiusX: 20; radiusY: 20 }
            PathLine { x: card.width; y: card.height - 20 }
            PathArc { x: card.width - 20; y: card.height; radiusX: 20; radiusY: 20 }
            PathLine { x: 20; y: card.height }
            PathArc { x: 0; y: card.height - 20; radiusX: 20; radiusY: 20 }
            PathLine { x: 0; y: 20 }
            PathArc { x: 20; y: 0; radiusX: 20; radiusY: 20 }
        }
    }

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 20
        columns: card.wide ? 2 : 1
        columnSpacing: 20
        rowSpacing: 12

        Image {
            id: picture
            objectName: "entrancePicture"
            Layout.row: card.wide ? 0 : 0
            Layout.column: card.wide ? 1 : 0
            Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
            Layout.preferredWidth: card.wide ? 240 : 168
            Layout.preferredHeight: card.wide ? 200 : 140
            source: "qrc:/Reelwick/assets/director.svg"
            sourceSize: Qt.size(480, 400)
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Кот Reelwick с камерой")
        }

        ColumnLayout {
            objectName: "entranceText"
            Layout.row: card.wide ? 0 : 1
            Layout.column: 0
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 14

            Label {
                Layout.fillWidth: true
                text: qsTr("Монтажная")
                font.pixelSize: 30
                font.bold: true
                color: "#1A1206"
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }
            Flow {
                Layout.fillWidth: true
                spacing: 10
                Button {
                    objectName: "newProjectButton"
                    highlighted: true
                    enabled: card.canCreate
                    Material.accent: Theme.primary
                    Material.foreground: Theme.onPrimary
                    text: "🎬  " + qsTr("Новый проект")
                    Accessible.name: qsTr("Новый проект")
                    onClicked: card.create()
                }
                Button {
                    objectName: "openProjectButton"
                    flat: true
                    enabled: card.canOpen
                    text: "📂  " + qsTr("Открыть проект")
                    Accessible.name: qsTr("Открыть проект")
                    Material.foreground: "#1A1206"
                    background: Rectangle {
                        implicitHeight: 36
                        radius: 6
                        color: parent.down ? "#33FFFFFF" : "transparent"
                        border.width: 1
                        border.color: "#84603E"
                        opacity: parent.enabled ? 1 : 0.4
                    }
                    onClicked: card.open()
                }
            }
        }
    }
}
