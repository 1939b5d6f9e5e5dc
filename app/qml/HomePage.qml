import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reelwick

// The home screen.
Page {
    objectName: "homePage"
    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: Studio.title
            font.pixelSize: 20
            font.bold: true
            color: Theme.onSurface
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: Studio.title
            font.pixelSize: 34
            font.bold: true
            color: Theme.onSurface
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Монтажная")
            color: Theme.primary
            font.pixelSize: 18
        }
    }
}
