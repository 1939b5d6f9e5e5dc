import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// The studio's own open and save panel, where the desktop offers no file chooser: one folder's
// entries beside the places, a field for a name or a path (Enter chooses, Esc cancels), the type the
// panel shows, and a question before a file is replaced. What a choice means is the browser's.
Dialog {
    id: panel
    property int request: 0
    property bool saving: false
    property bool multiple: false
    property string extension
    property string typeLabel
    property var typeExtensions: []
    // The file the panel answers with (saving: the suggested one until the user chooses).
    property url selectedFile
    property bool answered: false
    property string message
    property string pendingReplace

    modal: true
    focus: true
    // Popups live in the window's overlay: they take the studio's dark theme explicitly.
    Material.theme: Material.Dark
    Material.accent: Theme.primary
    Overlay.modal: Rectangle {
        color: "#99000000"
    }
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 820, 820)
    height: Math.min(parent ? parent.height - 32 : 600, 600)
    title: saving ? qsTr("Сохранить") : qsTr("Открыть")

    function askSave(request, suggestedFile, label, extension) {
        prepare(request, true, false, label, [extension]);
        panel.extension = extension;
        selectedFile = suggestedFile;
        const path = decodeURIComponent(suggestedFile.toString().replace(/^file:\/\//, ""));
        const slash = path.lastIndexOf("/");
        browser.folder = path.substring(0, slash) || "/";
        nameField.text = path.substring(slash + 1);
        open();
    }
    function askOpen(request, folder, label, extensions, multiple) {
        prepare(request, false, multiple, label, extensions);
        panel.extension = "";
        selectedFile = "";
        browser.folder = decodeURIComponent(folder.toString().replace(/^file:\/\//, ""));
        nameField.text = "";
        open();
    }
    function prepare(request, saving, multiple, label, extensions) {
        // A request that comes while the panel is open replaces the one it shows, which is dismissed.
        if (opened && !answered)
            Studio.filePanels.answer(panel.request, "");
        panel.request = request;
        panel.saving = saving;
        panel.multiple = multiple;
        panel.typeLabel = label;
        panel.typeExtensions = extensions;
        panel.answered = false;
        panel.message = "";
        panel.pendingReplace = "";
        newFolderRow.visible = false;
        browser.extensions = extensions;
    }

    // The primary button, Enter in the name field, a double click on a file.
    function accept() {
        choose(nameField.text);
    }
    function choose(typed) {
        const choice = browser.resolve(typed, saving, extension);
        message = "";
        pendingReplace = "";
        if (choice.action === "folder") {
            browser.folder = choice.path;
            if (typed === nameField.text && !saving)
                nameField.text = "";
        } else if (choice.action === "files") {
            finish(choice.paths);
        } else if (choice.action === "file") {
            finish([choice.path]);
        } else if (choice.action === "replace") {
            pendingReplace = choice.path;
        } else {
            message = choice.message;
        }
    }
    function finish(paths) {
        answered = true;
        selectedFile = "file://" + paths[0];
        if (multiple)
            Studio.filePanels.answerFiles(request, paths);
        else
            Studio.filePanels.answer(request, paths[0]);
        close();
    }
    onClosed: {
        if (!answered) {
            answered = true;
            Studio.filePanels.answer(request, "");
        }
    }
    onOpened: {
        nameField.forceActiveFocus();
        // The suggested name is selected up to its extension, to be typed over.
        const dot = nameField.text.lastIndexOf(".");
        nameField.select(0, saving && dot > 0 ? dot : nameField.text.length);
    }

    FileBrowser {
        id: browser
        onFolderChanged: {
            panel.message = "";
            pathField.text = folder;
        }
        onSelectionChanged: {
            if (selectedCount === 1) {
                const path = selectedPaths()[0];
                nameField.text = path.substring(path.lastIndexOf("/") + 1);
            } else if (!panel.saving) {
                nameField.text = "";
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+L"
        enabled: panel.opened
        onActivated: {
            pathField.forceActiveFocus();
            pathField.selectAll();
        }
    }
    Shortcut {
        sequences: ["Alt+Up"]
        enabled: panel.opened
        onActivated: browser.up()
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            IconButton {
                objectName: "panelUp"
                iconName: "arrow-upward"
                tip: qsTr("Вверх")
                enabled: browser.canGoUp
                onClicked: browser.up()
            }
            TextField {
                id: pathField
                objectName: "panelFolder"
                Layout.fillWidth: true
                text: browser.folder
                Accessible.name: qsTr("Папка")
                selectByMouse: true
                onAccepted: panel.choose(text)
                Keys.onEscapePressed: panel.close()
            }
            IconButton {
                objectName: "panelNewFolder"
                iconName: "create-folder"
                tip: qsTr("Новая папка")
                onClicked: {
                    newFolderRow.visible = true;
                    newFolderField.text = "";
                    newFolderField.forceActiveFocus();
                }
            }
        }

        // The name of a folder to make in the one shown; Enter makes it and shows it, Esc leaves it.
        RowLayout {
            id: newFolderRow
            Layout.fillWidth: true
            visible: false
            spacing: 8
            TextField {
                id: newFolderField
                objectName: "panelNewFolderName"
                Layout.fillWidth: true
                placeholderText: qsTr("Имя новой папки")
                Accessible.name: qsTr("Имя новой папки")
                selectByMouse: true
                onAccepted: createButton.clicked()
                Keys.onEscapePressed: {
                    newFolderRow.visible = false;
                    nameField.forceActiveFocus();
                }
            }
            Button {
                id: createButton
                objectName: "panelCreateFolder"
                text: qsTr("Создать")
                Accessible.name: text
                onClicked: {
                    const made = browser.makeFolder(newFolderField.text);
                    if (made.action === "error") {
                        panel.message = made.message;
                        return;
                    }
                    newFolderRow.visible = false;
                    browser.folder = made.path;
                    nameField.forceActiveFocus();
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8

            ListView {
                id: placeList
                objectName: "panelPlaces"
                Layout.preferredWidth: 220
                Layout.fillHeight: true
                clip: true
                model: browser.places
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Места")
                delegate: ItemDelegate {
                    required property var modelData
                    width: placeList.width
                    text: modelData.title
                    icon.source: "qrc:/Reelwick/assets/icons/folder.svg"
                    highlighted: browser.folder === modelData.path
                    Accessible.name: modelData.title
                    onClicked: browser.folder = modelData.path
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16 + 24 + 12
                    Layout.rightMargin: 16
                    spacing: 12
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Имя")
                        opacity: 0.7
                    }
                    Label {
                        Layout.preferredWidth: 90
                        text: qsTr("Размер")
                        horizontalAlignment: Text.AlignRight
                        opacity: 0.7
                    }
                    Label {
                        Layout.preferredWidth: 140
                        text: qsTr("Изменён")
                        opacity: 0.7
                    }
                }

                ListView {
                    id: entryList
                    objectName: "panelEntries"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: browser
                    keyNavigationEnabled: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    Accessible.role: Accessible.List
                    Accessible.name: panel.typeLabel
                    Keys.onReturnPressed: enter(currentIndex)
                    Keys.onEnterPressed: enter(currentIndex)
                    Keys.onSpacePressed: activate(currentIndex, panel.multiple ? Qt.ControlModifier : Qt.NoModifier)
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Backspace) {
                            browser.up();
                            event.accepted = true;
                        }
                    }
                    Keys.onEscapePressed: panel.close()
                    // One row at a time takes the keyboard: the arrows move it, Tab leaves the list.
                    onCurrentIndexChanged: {
                        if (activeFocus && currentItem)
                            currentItem.forceActiveFocus();
                    }

                    // The keyboard moves into the list, on its current row (the first one at first).
                    function takeKeyboard() {
                        if (count === 0)
                            return;
                        if (currentIndex < 0)
                            currentIndex = 0;
                        positionViewAtIndex(currentIndex, ListView.Contain);
                        if (currentItem)
                            currentItem.forceActiveFocus();
                    }

                    // A folder opens; a file is chosen, added or taken away (Ctrl), or a run chosen (Shift).
                    function activate(row, modifiers) {
                        if (row < 0 || row >= count)
                            return;
                        const entry = itemAtIndex(row);
                        if (entry && entry.isFolder)
                            browser.folder = entry.path;
                        else if (panel.multiple && (modifiers & Qt.ShiftModifier))
                            browser.extendTo(row);
                        else if (panel.multiple && (modifiers & Qt.ControlModifier))
                            browser.toggle(row);
                        else
                            browser.selectOnly(row);
                    }
                    // Enter opens a folder, or chooses the file (with the others selected, in a multi-file panel).
                    function enter(row) {
                        const entry = itemAtIndex(row);
                        if (!entry)
                            return panel.accept();
                        if (entry.isFolder)
                            return browser.folder = entry.path;
                        if (!entry.selected)
                            browser.selectOnly(row);
                        panel.accept();
                    }

                    delegate: ItemDelegate {
                        id: entry
                        required property int index
                        required property string name
                        required property string path
                        required property bool isFolder
                        required property string size
                        required property string modified
                        required property bool selected
                        width: entryList.width
                        highlighted: selected
                        activeFocusOnTab: index === entryList.currentIndex
                        onActiveFocusChanged: {
                            if (activeFocus)
                                entryList.currentIndex = index;
                        }
                        // Chosen files stand out in the accent, as the studio marks a selection.
                        Rectangle {
                            anchors.fill: parent
                            z: -1
                            visible: entry.selected
                            color: Theme.primary
                            opacity: 0.28
                        }
                        // The row the keyboard is on.
                        Rectangle {
                            anchors.fill: parent
                            color: "transparent"
                            border.color: Theme.primary
                            border.width: 2
                            visible: entry.activeFocus
                        }
                        Accessible.name: name
                        Accessible.selectable: !isFolder
                        Accessible.selected: selected
                        // Pressed through the keyboard or a screen reader: a multi-file panel adds the file.
                        onClicked: {
                            entryList.currentIndex = index;
                            if (isFolder)
                                browser.folder = path;
                            else if (panel.multiple)
                                browser.toggle(index);
                            else
                                browser.selectOnly(index);
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            Icon {
                                name: entry.isFolder ? "folder" : "file"
                                size: 24
                            }
                            Label {
                                Layout.fillWidth: true
                                text: entry.name
                                elide: Text.ElideMiddle
                            }
                            Label {
                                Layout.preferredWidth: 90
                                text: entry.size
                                horizontalAlignment: Text.AlignRight
                                opacity: 0.7
                            }
                            Label {
                                Layout.preferredWidth: 140
                                text: entry.modified
                                opacity: 0.7
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: mouse => {
                                entryList.currentIndex = entry.index;
                                entryList.forceActiveFocus();
                                entryList.activate(entry.index, mouse.modifiers);
                            }
                            onDoubleClicked: {
                                if (!entry.isFolder) {
                                    browser.selectOnly(entry.index);
                                    panel.accept();
                                }
                            }
                        }
                    }

                    Label {
                        anchors.centerIn: parent
                        width: parent.width - 32
                        visible: browser.problem.length > 0
                        text: browser.problem
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.error
                    }
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            Label {
                text: qsTr("Имя файла")
            }
            TextField {
                id: nameField
                objectName: "panelName"
                Layout.fillWidth: true
                Accessible.name: qsTr("Имя файла")
                selectByMouse: true
                onTextEdited: {
                    panel.message = "";
                    panel.pendingReplace = "";
                }
                onAccepted: panel.accept()
                Keys.onEscapePressed: panel.close()
                Keys.onDownPressed: entryList.takeKeyboard()
            }
            Label {
                text: qsTr("Фильтр")
            }
            Label {
                objectName: "panelFilter"
                Layout.fillWidth: true
                text: panel.typeLabel + " ("
                    + (panel.typeExtensions.length > 0 ? panel.typeExtensions.map(e => "*." + e).join(" ") : "*") + ")"
                elide: Text.ElideRight
            }
        }

        Label {
            objectName: "panelMessage"
            Layout.fillWidth: true
            visible: panel.message.length > 0
            text: panel.message
            color: Theme.error
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            visible: panel.pendingReplace.length > 0
            spacing: 12
            Label {
                objectName: "panelReplaceQuestion"
                Layout.fillWidth: true
                text: qsTr("Файл «{0}» уже существует. Заменить его?").replace("{0}",
                    panel.pendingReplace.substring(panel.pendingReplace.lastIndexOf("/") + 1))
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "panelReplace"
                text: qsTr("Заменить")
                highlighted: true
                Accessible.name: text
                onClicked: panel.finish([panel.pendingReplace])
            }
        }
    }

    footer: Flow {
        spacing: 8
        padding: 12
        layoutDirection: Qt.RightToLeft
        Button {
            objectName: "panelChoose"
            text: panel.saving ? qsTr("Сохранить") : qsTr("Открыть")
            highlighted: true
            Accessible.name: text
            onClicked: panel.accept()
        }
        Button {
            objectName: "panelCancel"
            text: qsTr("Отмена")
            flat: true
            Accessible.name: text
            onClicked: panel.close()
        }
    }
}
