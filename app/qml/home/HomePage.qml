import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// The home screen: the project entrance, the recent projects and the single-video editor.
Page {
    id: page
    objectName: "homePage"
    readonly property LocalEditorScreen screen: Studio.home

    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            Label {
                Layout.fillWidth: true
                text: Studio.title
                font.pixelSize: 20
                font.bold: true
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            ProfileButton {}
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: content
            width: Math.min(scroller.availableWidth - 32, 960)
            x: (scroller.availableWidth - width) / 2
            spacing: 0

            Item { implicitHeight: 16 }

            StudioEntrance {
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight
                ProjectHomeHeader {
                    id: header
                    width: content.width
                    canCreate: !page.screen.busy
                    canOpen: !page.screen.busy
                    onCreate: page.screen.navigate("new")
                    onOpen: page.screen.navigate("open")
                }
            }

            RecentProjectsList {
                Layout.fillWidth: true
                model: page.screen.recent
            }

            Item { implicitHeight: 16 }

            Button {
                objectName: "openVideoButton"
                Accessible.name: text
                Layout.alignment: Qt.AlignLeft
                flat: true
                icon.source: "qrc:/Reelwick/assets/icons/scissors.svg"
                text: qsTr("Открыть видео")
                enabled: !page.screen.busy
                onClicked: page.screen.edit()
            }

            ColumnLayout {
                Layout.fillWidth: true
                visible: page.screen.hasResult
                spacing: 8
                Label {
                    objectName: "resultName"
                    Layout.fillWidth: true
                    text: page.screen.name
                    color: Theme.onSurface
                    elide: Text.ElideMiddle
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        objectName: "saveProjectAsButton"
                        Accessible.name: text
                        text: qsTr("Сохранить проект как…")
                        enabled: !page.screen.busy
                        onClicked: page.screen.deliver(false)
                    }
                    Button {
                        objectName: "renderButton"
                        Accessible.name: text
                        text: qsTr("Рендер и экспорт…")
                        enabled: !page.screen.busy
                        onClicked: page.screen.deliver(true)
                    }
                    Button {
                        objectName: "saveVideoButton"
                        Accessible.name: text
                        text: qsTr("Сохранить ролик")
                        flat: true
                        enabled: !page.screen.busy
                        onClicked: page.screen.save()
                        background: Rectangle {
                            implicitHeight: 40
                            radius: 6
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.primary
                            opacity: parent.enabled ? 1 : 0.4
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: page.screen.busy
                spacing: 12
                ProgressBar {
                    objectName: "busyBar"
                    Layout.fillWidth: true
                    // A video being copied shows how far it has come; other work just runs.
                    indeterminate: !page.screen.copying
                    value: page.screen.copyProgress
                    Accessible.name: qsTr("Сохранить ролик")
                }
                Button {
                    objectName: "cancelSaveButton"
                    Accessible.name: text
                    visible: page.screen.copying
                    flat: true
                    text: qsTr("Отмена")
                    onClicked: page.screen.cancelSave()
                }
            }

            Label {
                objectName: "homeMessage"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: page.screen.message.length > 0
                text: page.screen.message
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }

            Item { implicitHeight: 24 }
        }
    }
}
