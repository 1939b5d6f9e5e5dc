import QtQuick
import QtQuick.Controls
import Reelwick

// The pair of app-bar buttons of the home screen: the studio menu and the profile page.
Row {
    StudioMenuButton {}
    ToolButton {
        objectName: "profileButton"
        readonly property string tip: qsTr("Личный кабинет")
        icon.source: "../assets/icons/person.svg"
        display: AbstractButton.IconOnly
        ToolTip.text: tip
        ToolTip.visible: hovered
        ToolTip.delay: 600
        Accessible.name: tip
        onClicked: Studio.showProfile()
    }
}
