import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Reelwick

// The studio menu: interface language, user guide, and connecting one's own AI assistant.
IconButton {
    id: button
    objectName: "studioMenuButton"
    tip: qsTr("Меню Студии")
    iconName: "menu"
    ToolTip.visible: hovered && !entries.visible
    onClicked: entries.open()

    Menu {
        id: entries
        objectName: "studioMenu"
        y: button.height
        enter: Studio.reducedMotion ? null : defaultEnter
        exit: Studio.reducedMotion ? null : defaultExit
        readonly property Transition defaultEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        }
        readonly property Transition defaultExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
        }
        background: Rectangle {
            implicitWidth: 260
            radius: 16
            color: Theme.surface
            border.color: "#2A2F36"
        }

        Repeater {
            model: Studio.menu.entries
            MenuItem {
                objectName: "menu-" + modelData.value
                height: 48
                text: modelData.label
                Accessible.name: modelData.label
                contentItem: MenuLabel {
                    mark: modelData.mark
                    label: modelData.label
                }
                onTriggered: Studio.menu.choose(modelData.value)
            }
        }
    }
}
