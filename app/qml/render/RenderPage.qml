import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// The render dialog: a modal pane over the page it was opened from.
Page {
    id: page
    objectName: "renderPage"
    property RenderDialog dialog

    Component.onCompleted: dialog.viewAttached()
    Component.onDestruction: dialog.viewGone()

    background: Rectangle {
        color: "#cc000000"
    }

    Pane {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 460)
        Material.elevation: 8
        Material.background: Theme.surface

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            Label {
                text: page.dialog.title
                font.pixelSize: 20
                font.bold: true
            }
            ComboBox {
                objectName: "formatList"
                // The format list has no label of its own: the dialog's title says what it chooses.
                Accessible.name: page.dialog.title
                Layout.fillWidth: true
                model: page.dialog.formats
                currentIndex: page.dialog.formatIndex
                enabled: !page.dialog.busy
                onActivated: index => page.dialog.formatIndex = index
            }
            Label {
                objectName: "formatDescription"
                Layout.fillWidth: true
                text: page.dialog.description
                wrapMode: Text.Wrap
                opacity: 0.7
            }
            Label {
                text: qsTr("Разрешение")
                visible: page.dialog.picturesVisible
            }
            ComboBox {
                objectName: "resolutionList"
                visible: page.dialog.picturesVisible
                Accessible.name: qsTr("Разрешение")
                Layout.fillWidth: true
                model: page.dialog.resolutions
                currentIndex: page.dialog.resolutionIndex
                enabled: !page.dialog.busy
                onActivated: index => page.dialog.resolutionIndex = index
            }
            Label {
                text: qsTr("Частота кадров")
                visible: page.dialog.picturesVisible
            }
            ComboBox {
                objectName: "frameRateList"
                visible: page.dialog.picturesVisible
                Accessible.name: qsTr("Частота кадров")
                Layout.fillWidth: true
                model: page.dialog.frameRates
                currentIndex: page.dialog.frameRateIndex
                enabled: !page.dialog.busy
                onActivated: index => page.dialog.frameRateIndex = index
            }
            Switch {
                objectName: "qualitySwitch"
                text: qsTr("Повышенное качество")
                visible: page.dialog.qualityVisible
                checked: page.dialog.quality
                enabled: !page.dialog.busy
                onToggled: page.dialog.quality = checked
            }
            ProgressBar {
                Layout.fillWidth: true
                visible: page.dialog.busy
                indeterminate: page.dialog.progress <= 0
                value: page.dialog.progress
            }
            Label {
                objectName: "message"
                Layout.fillWidth: true
                visible: page.dialog.message.length > 0
                text: page.dialog.message
                color: Theme.error
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "cancelButton"
                    text: qsTr("Отмена")
                    flat: true
                    onClicked: page.dialog.cancel()
                }
                Button {
                    objectName: "exportButton"
                    text: qsTr("Экспортировать")
                    highlighted: true
                    enabled: !page.dialog.busy
                    onClicked: page.dialog.exportVideo()
                }
            }
        }
    }
}
