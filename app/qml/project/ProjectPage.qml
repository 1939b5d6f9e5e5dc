import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// A project: empty while it opens, then an editor: the project's sources, notes and assistant beside
// the viewer, render and save as in the header, the transport row (playback, undo, the selection's
// edits, zoom) and the timeline below a splitter. Everything binds to the screen's controller and the timeline item.
Page {
    id: page
    objectName: "projectPage"
    property ProjectFileScreen screen
    // How the page was asked for; the controller was made from these.
    property string inbox
    property string document
    property string recentId
    property string action
    property string library
    readonly property bool idle: !screen.busy
    // The page on top, from the moment it is pushed: its keys work while it still slides in (on a
    // busy machine the picture can be ready before the slide ends).
    readonly property bool active: StackView.view !== null && StackView.view.currentItem === page

    Component.onCompleted: screen.viewAttached()
    Component.onDestruction: screen.viewGone()

    // The editing keys work wherever the keyboard is on the page: a key the focused control does not
    // take comes up to the page, which hands it to the timeline. The page keeps the keyboard while it
    // is on top, so no click is needed first, and takes it back when a dialog or panel above it goes.
    focus: true
    Keys.onPressed: event => event.accepted = timeline.takeKey(event.key, event.modifiers)
    StackView.onActivated: if (!page.activeFocus) page.forceActiveFocus()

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
            Button {
                objectName: "addMediaButton"
                visible: page.screen.hasTimeline
                enabled: page.idle
                flat: true
                icon.source: "qrc:/Reelwick/assets/icons/video-library.svg"
                text: qsTr("Добавить медиа")
                Accessible.name: text
                Accessible.description: "Ctrl+I"
                onClicked: page.screen.addMedia()
            }
            // What leaves the editor: a rendered video, or the project for another editor.
            Button {
                objectName: "renderButton"
                visible: page.screen.hasTimeline
                enabled: page.idle
                flat: true
                icon.source: "qrc:/Reelwick/assets/icons/video-file.svg"
                text: qsTr("Рендер и экспорт…")
                Accessible.name: text
                onClicked: page.screen.render()
            }
            Button {
                objectName: "saveAsButton"
                Layout.rightMargin: 8
                visible: page.screen.hasTimeline
                enabled: page.idle
                highlighted: true
                icon.source: "qrc:/Reelwick/assets/icons/save-as.svg"
                text: qsTr("Сохранить проект как…")
                Accessible.name: text
                onClicked: page.screen.save()
            }
        }
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.active
        onActivated: page.screen.requestClose()
    }

    Shortcut {
        sequence: "Ctrl+I"
        enabled: page.active && page.idle && page.screen.hasTimeline
        onActivated: page.screen.addMedia()
    }
    Shortcut {
        sequences: ["Ctrl+Z"]
        enabled: page.active && page.idle
        onActivated: page.screen.undo()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        enabled: page.active && page.idle
        onActivated: page.screen.redo()
    }
    Shortcut {
        sequence: "Space"
        enabled: page.active && page.idle && page.screen.hasPlayer
        onActivated: page.screen.playPause()
    }
    // J, K, L: backwards, pause, forwards (again: faster).
    Shortcut {
        sequence: "J"
        enabled: page.active && page.idle && page.screen.hasPlayer
        onActivated: page.screen.shuttle(-1)
    }
    Shortcut {
        sequence: "K"
        enabled: page.active && page.idle && page.screen.hasPlayer
        onActivated: page.screen.shuttle(0)
    }
    Shortcut {
        sequence: "L"
        enabled: page.active && page.idle && page.screen.hasPlayer
        onActivated: page.screen.shuttle(1)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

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
            Layout.margins: 8
            visible: page.screen.message !== ""
            text: page.screen.message
            wrapMode: Text.Wrap
            color: Theme.onSurface
        }

        // ---- empty
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            Layout.maximumWidth: 720
            Layout.margins: 24
            visible: !page.screen.hasTimeline
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: qsTr("Premiere Pro и DaVinci Resolve — Final Cut Pro 7 XML. CapCut Desktop — draft_info.json или draft_content.json. Также можно открыть Shotcut и Kdenlive (.mlt, .kdenlive), OpenTimelineIO (.otio, .otioz), CMX 3600 EDL, .reelwick или ZIP из Reelwick Studio.")
                wrapMode: Text.Wrap
                color: Theme.onSurface
                opacity: 0.8
            }
            Button {
                objectName: "newFromMediaButton"
                enabled: page.idle
                flat: true
                icon.source: "qrc:/Reelwick/assets/icons/video-library.svg"
                text: qsTr("Новый проект из медиа")
                Accessible.name: text
                onClicked: page.screen.create()
            }
            Button {
                objectName: "chooseFileButton"
                enabled: page.idle
                highlighted: true
                icon.source: "qrc:/Reelwick/assets/icons/folder.svg"
                text: qsTr("Выбрать файл")
                Accessible.name: text
                onClicked: page.screen.open()
            }
        }
        Item {
            Layout.fillHeight: true
            visible: !page.screen.hasTimeline
        }

        // ---- open: the project and the viewer above, the transport row and the timeline below
        SplitView {
            objectName: "editorSplit"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.screen.hasTimeline
            orientation: Qt.Vertical

            RowLayout {
                SplitView.preferredHeight: page.height * 0.5
                SplitView.minimumHeight: 160
                spacing: 0

                ScrollView {
                    id: sideScroller
                    objectName: "projectSide"
                    // Only where the project has something to show beside the picture.
                    visible: page.screen.offersAssembly || page.screen.originals.length > 0 || page.screen.post !== ""
                        || page.screen.assistantAvailable
                        || page.screen.warnings.length > 0 || page.screen.missing.length > 0
                    Layout.preferredWidth: Math.min(340, page.width * 0.32)
                    Layout.fillHeight: true
                    contentWidth: availableWidth

                    ColumnLayout {
                        width: sideScroller.availableWidth
                        spacing: 4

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
                            visible: page.screen.originals.length > 0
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
                        ItemDelegate {
                            objectName: "assistantRow"
                            Layout.fillWidth: true
                            visible: page.screen.assistantAvailable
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
                                        wrapMode: Text.Wrap
                                        color: Theme.onSurface
                                    }
                                    Label {
                                        objectName: "assistantStatus"
                                        Layout.fillWidth: true
                                        text: page.screen.assistantStatus
                                        wrapMode: Text.Wrap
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
                                Layout.margins: 8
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
                    }
                }

                // The viewer: the cut at the playhead, graded, as large as the space allows.
                Rectangle {
                    id: viewer
                    objectName: "viewer"
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("Просмотр")
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: "black"
                    Loader {
                        objectName: "previewArea"
                        anchors.centerIn: parent
                        height: Math.min(parent.height - 16, (parent.width - 16) / Math.max(0.1, page.screen.aspectRatio))
                        width: height * page.screen.aspectRatio
                        // There while the cut has a file to show, so the player finds its picture's place ready.
                        active: page.screen.previewable
                        visible: active
                        sourceComponent: GradedVideo {
                            colorMatrix: page.screen.colorMatrix
                            colorOffset: page.screen.colorOffset
                            onVideoReady: sink => page.screen.attachVideo(sink)
                            onVideoGone: page.screen.detachVideo()
                        }
                    }
                }
            }

            ColumnLayout {
                SplitView.fillHeight: true
                SplitView.minimumHeight: 150
                spacing: 0

                // The transport row: playback, history, the selection's edits, the movie editor and zoom.
                Flow {
                    objectName: "shotControls"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    spacing: 4
                    IconButton {
                        objectName: "playButton"
                        visible: page.screen.previewable
                        enabled: page.idle && page.screen.hasPlayer
                        tip: page.screen.playing ? qsTr("Пауза") : qsTr("Смотреть")
                        iconName: page.screen.playing ? "pause" : "play"
                        onClicked: page.screen.playPause()
                    }
                    Label {
                        objectName: "playheadTime"
                        height: 40
                        verticalAlignment: Text.AlignVCenter
                        leftPadding: 4
                        rightPadding: 8
                        text: page.screen.playheadText
                        font.family: "monospace"
                        color: Theme.onSurface
                    }
                    IconButton {
                        objectName: "undoButton"
                        enabled: page.idle && page.screen.canUndo
                        tip: qsTr("Отменить")
                        iconName: "undo"
                        onClicked: page.screen.undo()
                    }
                    IconButton {
                        objectName: "redoButton"
                        enabled: page.idle && page.screen.canRedo
                        tip: qsTr("Повторить")
                        iconName: "redo"
                        onClicked: page.screen.redo()
                    }
                    Button {
                        objectName: "trimButton"
                        enabled: page.idle && page.screen.hasSelection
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
                        enabled: page.idle && page.screen.selectionHasSound
                        flat: true
                        text: page.screen.selectionMuted ? qsTr("Включить звук") : qsTr("Без звука")
                        Accessible.name: text
                        onClicked: page.screen.toggleMute()
                    }
                    Button {
                        objectName: "dissolveButton"
                        enabled: page.idle && page.screen.canDissolve
                        flat: true
                        text: page.screen.selectionDissolved ? qsTr("Убрать наплыв") : qsTr("Добавить наплыв")
                        Accessible.name: text
                        onClicked: page.screen.toggleDissolve()
                    }
                    Button {
                        objectName: "fadeInButton"
                        enabled: page.idle && page.screen.hasSelection
                        flat: true
                        checkable: true
                        checked: page.screen.selectionFadesIn
                        text: qsTr("Появление")
                        Accessible.name: text
                        // A click or a screen reader's toggle asks for the change; the shot's fade then
                        // decides, bound again.
                        onCheckedChanged: {
                            if (checked !== page.screen.selectionFadesIn) page.screen.toggleFade(false)
                            checked = Qt.binding(() => page.screen.selectionFadesIn)
                        }
                    }
                    Button {
                        objectName: "fadeOutButton"
                        enabled: page.idle && page.screen.hasSelection
                        flat: true
                        checkable: true
                        checked: page.screen.selectionFadesOut
                        text: qsTr("Затухание")
                        Accessible.name: text
                        onCheckedChanged: {
                            if (checked !== page.screen.selectionFadesOut) page.screen.toggleFade(true)
                            checked = Qt.binding(() => page.screen.selectionFadesOut)
                        }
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
                    Button {
                        objectName: "editorButton"
                        visible: page.screen.offersEditor
                        enabled: page.idle
                        flat: true
                        icon.source: "qrc:/Reelwick/assets/icons/tune.svg"
                        text: qsTr("Редактор")
                        Accessible.name: text
                        onClicked: page.screen.editor()
                    }
                    IconButton {
                        objectName: "zoomOutButton"
                        tip: qsTr("Уменьшить шкалу")
                        iconName: "zoom-out"
                        onClicked: timeline.zoomOut()
                    }
                    IconButton {
                        objectName: "zoomInButton"
                        tip: qsTr("Увеличить шкалу")
                        iconName: "zoom-in"
                        onClicked: timeline.zoomIn()
                    }
                    IconButton {
                        objectName: "fitButton"
                        tip: qsTr("Вся шкала")
                        iconName: "fit-width"
                        onClicked: timeline.fit()
                    }
                }

                Flickable {
                    id: laneScroller
                    objectName: "timelineArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    interactive: false
                    contentWidth: width
                    contentHeight: Math.max(height, timeline.contentHeight)
                    ScrollBar.vertical: ScrollBar {}

                    TimelineView {
                        id: timeline
                        objectName: "timeline"
                        width: laneScroller.width
                        height: laneScroller.contentHeight
                        screen: page.screen
                        enabled: page.idle
                        Accessible.role: Accessible.Pane
                        Accessible.name: qsTr("Таймлайн")

                        // Files from the file manager go in where they are dropped.
                        DropArea {
                            objectName: "timelineDrop"
                            anchors.fill: parent
                            onDropped: drop => {
                                if (!drop.hasUrls) return;
                                timeline.dropFiles(drop.urls, drop.x, drop.y);
                                drop.accept(Qt.CopyAction);
                            }
                        }

                        // Where the keyboard is: the timeline takes its keys while it has the focus.
                        Rectangle {
                            anchors.fill: parent
                            z: 1
                            color: "transparent"
                            border.color: Theme.primary
                            border.width: 2
                            visible: timeline.activeFocus
                            Accessible.ignored: true
                        }

                        // What assistive technology meets: the ruler, the lane headers and the shots in view.
                        Item {
                            objectName: "ruler"
                            x: 0
                            width: timeline.width
                            height: 30
                            Accessible.role: Accessible.Slider
                            Accessible.name: qsTr("Шкала времени")
                            Accessible.description: page.screen.playheadText
                            Accessible.onIncreaseAction: page.screen.stepPlayhead(1)
                            Accessible.onDecreaseAction: page.screen.stepPlayhead(-1)
                        }
                        Repeater {
                            model: timeline.laneItems
                            Item {
                                id: laneHeader
                                required property var modelData
                                objectName: "lane-" + modelData.lane
                                y: modelData.y
                                width: 132
                                height: modelData.height
                                Accessible.role: Accessible.RowHeader
                                Accessible.name: modelData.name
                                // A video lane is hidden, an audio lane muted.
                                IconButton {
                                    objectName: "laneToggle-" + laneHeader.modelData.lane
                                    anchors.right: parent.right
                                    anchors.rightMargin: 2
                                    anchors.verticalCenter: parent.verticalCenter
                                    enabled: page.idle
                                    iconName: laneHeader.modelData.audio
                                        ? (laneHeader.modelData.enabled ? "volume-up" : "volume-off")
                                        : (laneHeader.modelData.enabled ? "visibility" : "visibility-off")
                                    tip: laneHeader.modelData.audio
                                        ? (laneHeader.modelData.enabled ? qsTr("Выключить звук дорожки") : qsTr("Включить звук дорожки"))
                                        : (laneHeader.modelData.enabled ? qsTr("Скрыть дорожку") : qsTr("Показать дорожку"))
                                    Accessible.description: laneHeader.modelData.name
                                    onClicked: page.screen.toggleLane(laneHeader.modelData.lane)
                                }
                            }
                        }
                        Repeater {
                            objectName: "shotItems"
                            model: timeline.shotItems
                            Item {
                                required property var modelData
                                objectName: "shot-" + modelData.lane + "-" + modelData.index
                                x: modelData.x
                                y: modelData.y
                                width: modelData.width
                                height: modelData.height
                                Accessible.role: Accessible.ListItem
                                Accessible.name: modelData.name
                                Accessible.selected: modelData.selected
                                Accessible.selectable: true
                                Accessible.onPressAction: page.screen.select(modelData.lane, modelData.index)
                            }
                        }
                    }
                }
                ScrollBar {
                    objectName: "timelineScrollBar"
                    Layout.fillWidth: true
                    orientation: Qt.Horizontal
                    policy: ScrollBar.AlwaysOn
                    size: timeline.scrollSize
                    position: timeline.scrollPosition
                    onPositionChanged: if (pressed) timeline.setScrollPosition(position)
                    Accessible.name: qsTr("Таймлайн")
                }
            }
        }
    }
}
