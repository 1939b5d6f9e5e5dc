import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reelwick

// A project: opened from a file the desktop handed over (`inbox`), from the library (`recentId`) or
// with an action of the home screen ("new", "open").
Page {
    objectName: "projectPage"
    property string inbox
    property string recentId
    property string action
    property string library

    background: Rectangle {
        color: Theme.background
    }
    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            IconButton {
                objectName: "backButton"
                tip: qsTr("Назад")
                iconName: "back"
                onClicked: Studio.navigator.pop()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Монтаж")
                font.pixelSize: 18
                color: Theme.onSurface
            }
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
