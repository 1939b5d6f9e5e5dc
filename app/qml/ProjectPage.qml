import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// A project: empty while it opens, then its sources, notes, preview, the selected shot's controls,
// the lanes of shots, render and save as. Everything binds to the screen's controller.
Page {
    id: page
    objectName: "projectPage"
    property ProjectFileScreen screen
    // How the page was asked for; the controller was made from these.
    property string inbox
    property string recentId
    property string action
    property string library
    readonly property bool idle: !screen.busy
    readonly property bool active: StackView.status === StackView.Active

    Component.onCompleted: screen.viewAttached()
    Component.onDestruction: screen.viewGone()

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
                onClicked: page.screen.requestClose()
            }
            Label {
                objectName: "projectTitle"
                Layout.fillWidth: true
                text: page.screen.title
                font.pixelSize: 18
                color: Theme.onSurface
                elide: Text.ElideRight
            }
        }
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.active
        onActivated: page.screen.requestClose()
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: content
            width: Math.min(scroller.availableWidth - 32, 960)
            x: (scroller.availableWidth - width) / 2
            spacing: 8

            Item { implicitHeight: 8 }

            ProgressBar {
                objectName: "projectProgress"
                Layout.fillWidth: true
                visible: page.screen.busy
                indeterminate: true
                Accessible.ignored: true
            }
            Label {
                objectName: "projectMessage"
                Layout.fillWidth: true
                visible: page.screen.message !== ""
                text: page.screen.message
                wrapMode: Text.Wrap
                color: Theme.onSurface
            }

            // ---- empty
            Label {
                Layout.fillWidth: true
                visible: !page.screen.hasTimeline
                text: qsTr("Premiere Pro и DaVinci Resolve — Final Cut Pro 7 XML. CapCut Desktop — draft_info.json или draft_content.json. Также можно открыть .reelwick или ZIP из Reelwick Studio.")
                wrapMode: Text.Wrap
                color: Theme.onSurface
                opacity: 0.8
            }
            Button {
                objectName: "newFromVideosButton"
                visible: !page.screen.hasTimeline
                enabled: page.idle
                flat: true
                icon.source: "../assets/icons/video-library.svg"
                text: qsTr("Новый проект из видео")
                Accessible.name: text
                onClicked: page.screen.create()
            }
            Button {
                objectName: "chooseFileButton"
                visible: !page.screen.hasTimeline
                enabled: page.idle
                highlighted: true
                icon.source: "../assets/icons/folder.svg"
                text: qsTr("Выбрать файл")
                Accessible.name: text
                onClicked: page.screen.open()
            }

            // ---- open
            Button {
                objectName: "roughCutButton"
                visible: page.screen.offersAssembly
                enabled: page.idle
                flat: true
                text: qsTr("Открыть нарезку по оригиналам")
                Accessible.name: text
                onClicked: page.screen.assembly()
            }
            Folding {
                objectName: "originalsSection"
                Layout.fillWidth: true
                visible: page.screen.hasTimeline && page.screen.originals.length > 0
                title: qsTr("Исходные файлы")
                Repeater {
                    model: page.screen.originals
                    Label {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        text: modelData
                        elide: Text.ElideMiddle
                        color: Theme.onSurface
                    }
                }
            }
            Folding {
                objectName: "postSection"
                Layout.fillWidth: true
                visible: page.screen.post !== ""
                title: qsTr("Текст поста")
                TextEdit {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    text: page.screen.post
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Theme.onSurface
                    selectionColor: Theme.primary
                    Accessible.name: qsTr("Текст поста")
                }
            }
            Button {
                objectName: "editorButton"
                visible: page.screen.offersEditor
                enabled: page.idle
                flat: true
                icon.source: "../assets/icons/tune.svg"
                text: qsTr("Редактор")
                Accessible.name: text
                onClicked: page.screen.editor()
            }
            ItemDelegate {
                objectName: "assistantRow"
                Layout.fillWidth: true
                visible: page.screen.hasTimeline && page.screen.assistantAvailable
                enabled: page.idle
                Accessible.name: page.screen.assistantConnected ? qsTr("Отключить MCP") : qsTr("Подключить своего ИИ")
                Accessible.description: page.screen.assistantStatus
                onClicked: page.screen.mcp()
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "hub" }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: page.screen.assistantConnected ? qsTr("Отключить MCP") : qsTr("Подключить своего ИИ")
                            color: Theme.onSurface
                        }
                        Label {
                            objectName: "assistantStatus"
                            Layout.fillWidth: true
                            text: page.screen.assistantStatus
                            color: Theme.onSurface
                            opacity: 0.7
                        }
                    }
                }
            }
            Repeater {
                model: page.screen.warnings
                Label {
                    Layout.fillWidth: true
                    text: modelData
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    opacity: 0.8
                }
            }
            Repeater {
                model: page.screen.missing
                ItemDelegate {
                    objectName: "missingRow" + index
                    Layout.fillWidth: true
                    enabled: page.idle
                    text: modelData
                    Accessible.name: modelData + ". " + qsTr("Укажите исходные файлы.")
                    onClicked: page.screen.relink(index)
                    contentItem: RowLayout {
                        spacing: 12
                        Icon { name: "folder" }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: modelData
                                elide: Text.ElideMiddle
                                color: Theme.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                text: qsTr("Укажите исходные файлы.")
                                wrapMode: Text.Wrap
                                color: Theme.onSurface
                                opacity: 0.7
                            }
                        }
                    }
                }
            }

            Loader {
                objectName: "previewArea"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 210
                Layout.preferredWidth: Math.min(content.width, 210 * page.screen.aspectRatio)
                // There while a shot can be previewed, so the player finds its picture's place ready
                // and nothing below jumps when the next shot's player gets ready.
                active: page.screen.previewable
                visible: active
                sourceComponent: GradedVideo {
                    colorMatrix: page.screen.colorMatrix
                    colorOffset: page.screen.colorOffset
                    onVideoReady: sink => page.screen.attachVideo(sink)
                    onVideoGone: page.screen.detachVideo()
                }
            }

            Flow {
                objectName: "shotControls"
                Layout.fillWidth: true
                visible: page.screen.hasSelection
                spacing: 8
                IconButton {
                    objectName: "playButton"
                    // Its place stays while the next shot's player gets ready, so the row does not
                    // move under the pointer.
                    visible: page.screen.previewable
                    enabled: page.idle && page.screen.hasPlayer
                    tip: qsTr("Смотреть")
                    iconName: page.screen.playing ? "pause" : "play"
                    onClicked: page.screen.playPause()
                }
                Button {
                    objectName: "trimButton"
                    enabled: page.idle
                    flat: true
                    text: qsTr("Обрезать")
                    Accessible.name: text
                    onClicked: page.screen.trim()
                }
                Button {
                    objectName: "splitButton"
                    enabled: page.screen.canSplit
                    flat: true
                    text: qsTr("Разделить")
                    Accessible.name: text
                    onClicked: page.screen.split()
                }
                Button {
                    objectName: "muteButton"
                    enabled: page.idle
                    flat: true
                    text: page.screen.selectionMuted ? qsTr("Включить звук") : qsTr("Без звука")
                    Accessible.name: text
                    onClicked: page.screen.toggleMute()
                }
                IconButton {
                    id: filtersButton
                    objectName: "filtersButton"
                    enabled: page.idle
                    tip: qsTr("Фильтры")
                    iconName: "palette"
                    onClicked: filtersMenu.open()
                    Menu {
                        id: filtersMenu
                        objectName: "filtersMenu"
                        y: filtersButton.height
                        Repeater {
                            model: page.screen.filters
                            MenuItem {
                                text: modelData
                                Accessible.name: text
                                onTriggered: page.screen.chooseFilter(index)
                            }
                        }
                    }
                }
            }

            Repeater {
                objectName: "lanes"
                model: page.screen.lanes
                ColumnLayout {
                    id: laneColumn
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        Layout.topMargin: 8
                        text: laneColumn.modelData.heading
                        font.bold: true
                        color: Theme.onSurface
                    }
                    Repeater {
                        model: laneColumn.modelData.shots
                        ItemDelegate {
                            objectName: "shot-" + laneColumn.index + "-" + index
                            Layout.fillWidth: true
                            enabled: page.idle
                            highlighted: modelData.selected
                            text: modelData.name
                            Accessible.name: modelData.name + ", " + modelData.times
                            Accessible.selected: modelData.selected
                            onClicked: page.screen.select(laneColumn.index, index)
                            contentItem: RowLayout {
                                spacing: 12
                                Icon { name: laneColumn.modelData.audio ? "note" : "film" }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label {
                                        Layout.fillWidth: true
                                        text: modelData.name
                                        elide: Text.ElideMiddle
                                        color: Theme.onSurface
                                    }
                                    Label {
                                        text: modelData.times
                                        color: Theme.onSurface
                                        opacity: 0.7
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Button {
                objectName: "renderButton"
                visible: page.screen.hasTimeline
                enabled: page.idle
                icon.source: "../assets/icons/video-file.svg"
                text: qsTr("Рендер и экспорт…")
                Accessible.name: text
                onClicked: page.screen.render()
            }
            Button {
                objectName: "saveAsButton"
                visible: page.screen.hasTimeline
                enabled: page.idle
                highlighted: true
                icon.source: "../assets/icons/save-as.svg"
                text: qsTr("Сохранить проект как…")
                Accessible.name: text
                onClicked: page.screen.save()
            }

            Item { implicitHeight: 16 }
        }
    }
}
