import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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

    // A tap that no control takes ends text editing.
    TapHandler {
        onTapped: focusSink.forceActiveFocus()
    }
    Item {
        id: focusSink
    }

    readonly property var screens: ({
            "home": homePage,
            "profile": profilePage,
            "project": projectPage
        })

    StackView {
        id: stack
        objectName: "pages"
        anchors.fill: parent
        initialItem: homePage
    }

    Connections {
        target: Studio.navigator
        function onPushed(screen, properties) {
            stack.push(root.screens[screen], properties);
        }
        function onPopped() {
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
}
