import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reelwick

// A section with a title that opens and closes its content; closed at first.
ColumnLayout {
    id: section
    property string title
    property bool expanded: false
    default property alias content: body.data
    spacing: 0

    ItemDelegate {
        objectName: section.objectName + "Toggle"
        Layout.fillWidth: true
        text: section.title
        Accessible.name: section.title
        Accessible.role: Accessible.Button
        onClicked: section.expanded = !section.expanded
        contentItem: RowLayout {
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: section.title
                color: Theme.onSurface
                font.bold: true
            }
            Icon {
                name: "chevron"
                rotation: section.expanded ? 180 : 0
            }
        }
    }
    ColumnLayout {
        id: body
        Layout.fillWidth: true
        visible: section.expanded
        spacing: 4
    }
}
