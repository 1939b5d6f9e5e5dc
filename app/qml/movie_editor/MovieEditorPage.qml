import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// The movie editor: the graded video, the transport, the strip of cuts and the tools or the grade.
Page {
    id: page
    objectName: "movieEditorPage"
    property MovieEditorScreen editor
    // The page on top, from the moment it is pushed: its keys work while it still slides in (on a
    // busy machine the picture can be ready before the slide ends).
    readonly property bool active: StackView.view !== null && StackView.view.currentItem === page
    readonly property bool inert: editor.busy || editor.trimming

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
                enabled: !page.editor.busy
                onClicked: page.editor.leave()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Монтаж")
                font.pixelSize: 18
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            IconButton {
                objectName: "undoButton"
                tip: qsTr("Отменить")
                iconName: "undo"
                enabled: !page.inert && page.editor.canUndo
                onClicked: page.editor.undo()
            }
            IconButton {
                objectName: "redoButton"
                tip: qsTr("Повторить")
                iconName: "redo"
                enabled: !page.inert && page.editor.canRedo
                onClicked: page.editor.redo()
            }
            IconButton {
                objectName: "exportButton"
                tip: qsTr("Рендер и экспорт…")
                iconName: "share"
                enabled: !page.inert && page.editor.loaded
                onClicked: page.editor.exportVideo()
            }
            Button {
                objectName: "applyButton"
                Accessible.name: text
                text: qsTr("Применить")
                flat: true
                enabled: !page.inert && page.editor.loaded
                onClicked: page.editor.apply()
            }
        }
    }

    Shortcut {
        sequence: "Space"
        enabled: page.active && !page.inert
        onActivated: page.editor.togglePlay()
    }
    Shortcut {
        sequence: "Left"
        enabled: page.active && !page.inert
        onActivated: page.editor.stepFrame(-1)
    }
    Shortcut {
        sequence: "Right"
        enabled: page.active && !page.inert
        onActivated: page.editor.stepFrame(1)
    }
    Shortcut {
        sequences: [StandardKey.Undo]
        enabled: page.active && !page.inert
        onActivated: page.editor.undo()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Z", StandardKey.Redo]
        enabled: page.active && !page.inert
        onActivated: page.editor.redo()
    }
    Shortcut {
        sequence: "S"
        enabled: page.active && !page.inert
        onActivated: page.editor.split()
    }
    Shortcut {
        sequence: "Delete"
        enabled: page.active && !page.inert
        onActivated: page.editor.remove()
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.active
        onActivated: page.editor.leave()
    }

    // Before the edit is there: what went wrong, or that it is on its way.
    Label {
        objectName: "loadingMessage"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !page.editor.loaded && page.editor.message !== ""
        text: page.editor.message
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.onSurface
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: !page.editor.loaded && page.editor.message === ""
        visible: running
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        visible: page.editor.loaded
        enabled: !page.editor.busy
        spacing: 4
        readonly property real shared: height - (busyBar.visible ? busyBar.height + 4 : 0)
            - (messageLine.visible ? messageLine.height + 4 : 0) - 4

        GradedVideo {
            colorMatrix: page.editor.colorMatrix
            colorOffset: page.editor.colorOffset
            onVideoReady: sink => page.editor.attachVideo(sink)
            onVideoGone: page.editor.viewGone()
            Layout.fillWidth: true
            Layout.preferredHeight: body.shared * 4 / 9
        }
        ProgressBar {
            id: busyBar
            Layout.fillWidth: true
            indeterminate: true
            visible: page.editor.busy
        }
        Label {
            id: messageLine
            objectName: "editorMessage"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: page.editor.message !== ""
            text: page.editor.message
            wrapMode: Text.Wrap
            color: Theme.error
        }
        ScrollView {
            id: controls
            Layout.fillWidth: true
            Layout.preferredHeight: body.shared * 5 / 9
            contentWidth: availableWidth
            clip: true

            Item {
                width: controls.availableWidth
                implicitHeight: column.implicitHeight + 16

                Loader {
                    id: column
                    width: Math.min(parent.width - 24, 1000)
                    x: (parent.width - width) / 2
                    y: 8
                    sourceComponent: page.editor.trimming && page.editor.trim ? trimView : controlsColumn
                }
            }
        }
    }

    Component {
        id: trimView
        TrimPanelView {
            panel: page.editor.trim
        }
    }

    Component {
        id: controlsColumn
        ColumnLayout {
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                IconButton {
                    objectName: "playButton"
                    tip: page.editor.playing ? qsTr("Пауза") : qsTr("Смотреть")
                    iconName: page.editor.playing ? "pause" : "play"
                    onClicked: page.editor.togglePlay()
                }
                IconButton {
                    objectName: "previousCutButton"
                    tip: qsTr("Предыдущий фрагмент")
                    iconName: "skip-previous"
                    enabled: page.editor.index >= 1
                    onClicked: page.editor.previousCut()
                }
                IconButton {
                    objectName: "nextCutButton"
                    tip: qsTr("Следующий фрагмент")
                    iconName: "skip-next"
                    enabled: page.editor.index + 1 < page.editor.cutCount
                    onClicked: page.editor.nextCut()
                }
                Label {
                    objectName: "timeText"
                    text: page.editor.timeText
                    color: Theme.onSurface
                    font.family: "monospace"
                }
                Slider {
                    objectName: "positionSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: Math.max(1, page.editor.length)
                    value: Math.min(page.editor.position, page.editor.length)
                    Accessible.name: page.editor.timeText
                    onMoved: page.editor.seekTo(Math.round(value))
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "fragmentText"
                    Layout.fillWidth: true
                    text: Studio.language, page.editor.fragmentText
                    color: Theme.onSurface
                    elide: Text.ElideRight
                }
                IconButton {
                    objectName: "zoomOutButton"
                    tip: qsTr("Уменьшить шкалу")
                    iconName: "zoom-out"
                    enabled: page.editor.zoom > 1
                    onClicked: page.editor.zoomOut()
                }
                IconButton {
                    objectName: "zoomInButton"
                    tip: qsTr("Увеличить шкалу")
                    iconName: "zoom-in"
                    enabled: page.editor.zoom < 8
                    onClicked: page.editor.zoomIn()
                }
            }
            CutStrip {
                Layout.fillWidth: true
                Layout.preferredHeight: 66
                editor: page.editor
            }
            Label {
                visible: page.editor.cutCount >= 2
                text: qsTr("Удерживайте фрагмент, чтобы переместить")
                color: Theme.onSurface
                opacity: 0.7
                font.pixelSize: 12
            }
            RowLayout {
                spacing: 6
                Chip {
                    objectName: "cutModeChip"
                    text: qsTr("Фрагмент")
                    iconName: "film"
                    checked: !page.editor.colorMode
                    onClicked: {
                        page.editor.colorMode = false;
                        checked = Qt.binding(() => !page.editor.colorMode);
                    }
                }
                Chip {
                    objectName: "colorModeChip"
                    text: qsTr("Фильтры")
                    iconName: "tune"
                    checked: page.editor.colorMode
                    onClicked: {
                        page.editor.colorMode = true;
                        checked = Qt.binding(() => page.editor.colorMode);
                    }
                }
            }
            EditorTools {
                Layout.fillWidth: true
                visible: !page.editor.colorMode
                editor: page.editor
            }
            ColorPanel {
                Layout.fillWidth: true
                visible: page.editor.colorMode
                editor: page.editor
            }
        }
    }
}
