import QtQuick
import QtQuick.Controls
import Reelwick

// The pair of app-bar buttons of the home screen: the studio menu and the profile page.
Row {
    StudioMenuButton {}
    IconButton {
        objectName: "profileButton"
        tip: qsTr("Личный кабинет")
        iconName: "person"
        onClicked: Studio.showProfile()
    }
}
