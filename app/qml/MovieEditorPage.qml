import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// The movie editor's page while its cutting tools are being built: the video and "Apply", which
// keeps the edit as it stands.
Page {
    id: page
    objectName: "movieEditorPage"
    property string source
    property string fileName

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
                onClicked: Studio.navigator.pop(false)
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Редактор")
                font.pixelSize: 18
                color: Theme.onSurface
            }
            Button {
                objectName: "applyButton"
                Accessible.name: text
                text: qsTr("Применить")
                highlighted: true
                Material.foreground: Theme.onPrimary
                onClicked: Studio.navigator.pop(true)
            }
        }
    }
    Label {
        anchors.centerIn: parent
        width: parent.width - 48
        text: page.fileName
        color: Theme.onSurface
        elide: Text.ElideMiddle
        horizontalAlignment: Text.AlignHCenter
    }
}
