import QtQuick
import QtQuick.Controls
import Reelwick

// The profile screen.
Page {
    objectName: "profilePage"
    background: Rectangle {
        color: Theme.background
    }
    header: ToolBar {
        ToolButton {
            text: "‹"
            font.pixelSize: 24
            onClicked: Studio.navigator.pop()
        }
        Label {
            anchors.centerIn: parent
            text: qsTr("Профиль")
            font.pixelSize: 18
            color: Theme.onSurface
        }
    }
}
