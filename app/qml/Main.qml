import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Reelwick

// The frame of the studio: the dark theme and the stack of pages that mirrors the navigator.
Item {
    id: root
    objectName: "studioRoot"

    Material.theme: Material.Dark
    Material.accent: Theme.primary
    Material.primary: Theme.surface
    Material.background: Theme.background
    Material.foreground: Theme.onSurface

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // A tap that no control takes ends text editing; the page on top keeps the keyboard for its keys.
    TapHandler {
        onTapped: (stack.currentItem || focusSink).forceActiveFocus()
    }
    Item {
        id: focusSink
    }

    // The page on top keeps the keyboard: when a dialog, a sheet or a panel closes, the window would
    // otherwise hold the focus itself, and the page's keys would wait for a click.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            Qt.callLater(root.keepKeyboardOnPage);
        }
    }
    function keepKeyboardOnPage() {
        const page = stack.currentItem;
        // A window that is not active has no focus to keep: on its return the field or control that
        // had the keyboard gets it back.
        if (!page || stack.busy || !root.Window.active) return;
        for (let item = root.Window.activeFocusItem; item; item = item.parent)
            if (item === page || item === Overlay.overlay) return;
        page.forceActiveFocus();
    }

    readonly property var screens: ({
            "home": homePage,
            "profile": profilePage,
            "project": projectPage,
            "render": renderPage,
            "movie-editor": movieEditorPage
        })

    StackView {
        id: stack
        objectName: "pages"
        anchors.fill: parent
        initialItem: homePage
        onBusyChanged: if (!busy) root.keepKeyboardOnPage()
        // Pages appear at once when the desktop asks for reduced motion.
        Component.onCompleted: {
            if (Studio.reducedMotion) {
                pushEnter = null; pushExit = null; popEnter = null; popExit = null;
                replaceEnter = null; replaceExit = null;
            }
        }
    }

    Connections {
        target: Studio.navigator
        function onPushed(screen, properties) {
            stack.push(root.screens[screen], properties);
        }
        function onPopped() {
            // A panel belongs to the page on top: it goes with it, dismissed.
            if (root.studioOpenPanel) root.studioOpenPanel.close();
            if (root.studioSavePanel) root.studioSavePanel.close();
            stack.pop();
        }
    }

    Component {
        id: homePage
        HomePage {}
    }
    Component {
        id: profilePage
        ProfilePage {}
    }
    Component {
        id: projectPage
        ProjectPage {}
    }
    Component {
        id: renderPage
        RenderPage {}
    }
    Component {
        id: movieEditorPage
        MovieEditorPage {}
    }

    LanguageSheet {
        id: sheet
    }
    Connections {
        target: Studio.dialogs
        function onSheetRequested(request, title, entries, selected) {
            sheet.ask(request, title, entries, selected);
        }
    }

    QuestionDialog {
        id: question
        anchors.centerIn: parent
    }
    Connections {
        target: Studio.dialogs
        function onQuestionRequested(request, title, buttons, primary, text) {
            question.ask(request, title, buttons, primary, text);
        }
    }

    NoticeBar {
        id: notice
    }
    Connections {
        target: Studio.notices
        function onShown(text, milliseconds, selectable) {
            notice.show(text, milliseconds, selectable);
        }
    }

    // A list to choose from, for controllers that ask through the dialog service.
    Dialog {
        id: listDialog
        objectName: "listDialog"
        property int request: 0
        property var notes: []
        property var entries: []
        modal: true
        Material.theme: Material.Dark
        Material.accent: Theme.primary
        Overlay.modal: Rectangle {
            color: "#99000000"
        }
        anchors.centerIn: parent
        width: Math.min(root.width - 32, 420)
        onRejected: Studio.dialogs.answer(request, -1)
        contentItem: ColumnLayout {
            spacing: 4
            Repeater {
                model: listDialog.notes
                Label {
                    Layout.fillWidth: true
                    text: modelData
                    wrapMode: Text.Wrap
                    opacity: 0.7
                }
            }
            // The entries scroll where the window is too low for all of them.
            ScrollView {
                id: entryScroll
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(entryColumn.implicitHeight, Math.max(160, root.height - 240))
                contentWidth: availableWidth
                clip: true
                ColumnLayout {
                    id: entryColumn
                    width: entryScroll.availableWidth
                    spacing: 0
                    Repeater {
                        model: listDialog.entries
                        ItemDelegate {
                            Layout.fillWidth: true
                            text: modelData.title + "\n" + modelData.subtitle
                            onClicked: {
                                Studio.dialogs.answer(listDialog.request, index);
                                listDialog.close();
                            }
                        }
                    }
                }
            }
        }
    }
    Connections {
        target: Studio.dialogs
        function onListRequested(request, title, notes, entries) {
            listDialog.request = request;
            listDialog.title = title;
            listDialog.notes = notes;
            listDialog.entries = entries;
            listDialog.open();
        }
    }

    // Open and save panels for controllers that ask through the file panel service: the desktop's own
    // where it offers one, else the studio's.
    Connections {
        target: Studio.filePanels
        function onSaveRequested(request, suggestedFile, label, extension) {
            if (!Studio.filePanels.desktop) {
                root.studioPanel("savePanel").askSave(request, suggestedFile, label, extension);
                return;
            }
            // The panel needs the window the studio lives in, known only once the root is shown.
            savePanel.parentWindow = root.Window.window;
            savePanel.request = request;
            savePanel.nameFilters = [label + " (*." + extension + ")"];
            savePanel.defaultSuffix = extension;
            savePanel.selectedFile = suggestedFile;
            savePanel.open();
        }
        function onOpenRequested(request, folder, label, extensions, multiple) {
            if (!Studio.filePanels.desktop) {
                root.studioPanel("openPanel").askOpen(request, folder, label, extensions, multiple);
                return;
            }
            openPanel.parentWindow = root.Window.window;
            openPanel.request = request;
            openPanel.multiple = multiple;
            openPanel.fileMode = multiple ? FileDialog.OpenFiles : FileDialog.OpenFile;
            openPanel.currentFolder = folder;
            const patterns = extensions.length > 0 ? extensions.map(e => "*." + e).join(" ") : "*";
            openPanel.nameFilters = [label + " (" + patterns + ")"];
            openPanel.open();
        }
    }

    FileDialog {
        id: savePanel
        objectName: Studio.filePanels.desktop ? "savePanel" : ""
        property int request: 0
        fileMode: FileDialog.SaveFile
        onAccepted: Studio.filePanels.answer(request, selectedFile.toString())
        onRejected: Studio.filePanels.answer(request, "")
    }

    // One file, or several, of one type group.
    FileDialog {
        id: openPanel
        objectName: Studio.filePanels.desktop ? "openPanel" : ""
        property int request: 0
        property bool multiple: false
        fileMode: FileDialog.OpenFile
        onAccepted: {
            if (multiple)
                Studio.filePanels.answerFiles(request, selectedFiles.map(file => file.toString()));
            else
                Studio.filePanels.answer(request, selectedFile.toString());
        }
        onRejected: Studio.filePanels.answer(request, "")
    }

    // The studio's own panels, where the desktop has none: one made for each request, gone once it has
    // closed. A closed panel kept for the next request went on taking the first click that came after it.
    property StudioFilePanel studioOpenPanel: null
    property StudioFilePanel studioSavePanel: null
    Component {
        id: studioPanelComponent
        StudioFilePanel {}
    }
    function studioPanel(name) {
        const property = name === "openPanel" ? "studioOpenPanel" : "studioSavePanel";
        // A request that comes while the panel shows dismisses the one it shows. A panel still fading
        // in ignores a close, so it closes once it is open.
        const previous = root[property];
        if (previous && previous.opened) previous.close();
        else if (previous) previous.openedChanged.connect(() => { if (previous.opened) previous.close(); });
        const panel = studioPanelComponent.createObject(root, { objectName: name });
        panel.closed.connect(() => {
            if (!root) return; // the studio is going, and its panels with it
            if (root[property] === panel) root[property] = null;
            panel.destroy();
        });
        root[property] = panel;
        return panel;
    }

    TrimRangeDialog {
        id: rangeDialog
        anchors.centerIn: parent
        width: Math.min(root.width - 32, 460)
    }
    Connections {
        target: Studio.dialogs
        function onRangeRequested(request, title, length, step) {
            rangeDialog.ask(request, title, length, step);
        }
    }
}
