import QtQuick
import QtQuick.Controls
import Reelwick

// A button that shows only an icon: its tooltip is also its name for screen readers.
ToolButton {
    property string tip
    property string iconName
    icon.source: iconName ? "qrc:/Reelwick/assets/icons/" + iconName + ".svg" : ""
    display: AbstractButton.IconOnly
    ToolTip.text: tip
    ToolTip.visible: hovered
    ToolTip.delay: 600
    Accessible.name: tip
}
