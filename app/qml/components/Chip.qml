import QtQuick
import QtQuick.Controls
import Reelwick

// A choice chip: a rounded, outlined choice that is filled with the accent tint while selected.
AbstractButton {
    id: chip
    property string iconName
    checkable: true
    implicitHeight: 34
    implicitWidth: content.implicitWidth + 24
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    contentItem: Item {
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.iconName !== "" || chip.checked
                name: chip.iconName !== "" ? chip.iconName : "check"
                size: 17
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                color: Theme.onSurface
            }
        }
    }
    background: Rectangle {
        radius: 8
        color: chip.checked ? "#3DFF8A3D" : (chip.hovered ? "#14FFFFFF" : "transparent")
        border.width: 1
        border.color: chip.checked ? Theme.primary : "#5A606A"
        opacity: chip.enabled ? 1 : 0.5
    }
}
