import QtQuick
import QtQuick.Controls
import Reelwick

// A project opened from a file.
Page {
    objectName: "projectPage"
    property string inbox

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
            text: qsTr("Монтаж")
            font.pixelSize: 18
            color: Theme.onSurface
        }
    }
    Label {
        anchors.centerIn: parent
        text: inbox
        color: Theme.onSurface
        elide: Text.ElideMiddle
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
    }
}
