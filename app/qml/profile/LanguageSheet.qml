import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// A sheet from the bottom of the window with marked choices; the current one carries a check mark.
// Tapping a row answers with its index, closing the sheet otherwise answers nothing.
Drawer {
    id: sheet
    objectName: "languageSheet"
    property int request: 0
    property string heading
    property var entries: []
    property int selected: -1
    property bool answered: false

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(column.implicitHeight + 24, parent ? parent.height * 0.9 : 400)
    modal: true
    enter: Studio.reducedMotion ? null : defaultEnter
    exit: Studio.reducedMotion ? null : defaultExit
    readonly property Transition defaultEnter: Transition {
        SmoothedAnimation { velocity: 5 }
    }
    readonly property Transition defaultExit: Transition {
        SmoothedAnimation { velocity: 5 }
    }
    background: Rectangle {
        color: Theme.surface
        radius: 16
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 16
            color: Theme.surface
        }
    }

    function ask(request, heading, entries, selected) {
        sheet.request = request;
        sheet.heading = heading;
        sheet.entries = entries;
        sheet.selected = selected;
        sheet.answered = false;
        sheet.open();
    }
    function choose(index) {
        sheet.answered = true;
        Studio.dialogs.answer(sheet.request, index);
        sheet.close();
    }
    onClosed: if (!answered) Studio.dialogs.answer(request, -1)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 4

        Rectangle {
            objectName: "dragHandle"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 4
            radius: 2
            color: Theme.onSurface
            opacity: 0.4
            Accessible.ignored: true
        }
        Label {
            Layout.topMargin: 8
            Layout.leftMargin: 12
            text: sheet.heading
            font.pixelSize: 18
            font.bold: true
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
        }
        Repeater {
            model: sheet.entries
            ItemDelegate {
                objectName: "sheetRow" + index
                Layout.fillWidth: true
                implicitHeight: 48
                highlighted: index === sheet.selected
                checkable: false
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checked: index === sheet.selected
                onClicked: sheet.choose(index)
                contentItem: RowLayout {
                    MenuLabel {
                        Layout.fillWidth: true
                        mark: modelData.mark
                        label: modelData.label
                    }
                    Icon {
                        name: "check"
                        visible: index === sheet.selected
                    }
                }
            }
        }
    }
}
