import QtQuick
import Reelwick

// A line icon of the studio, drawn from its SVG at the size it is shown; decorative.
Item {
    property string name
    property int size: 24
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        source: parent.name ? "qrc:/Reelwick/assets/icons/" + parent.name + ".svg" : ""
        // Fixed, not bound to the laid-out size: a layout that resizes the icon must not reload it.
        sourceSize: Qt.size(parent.size * 2, parent.size * 2)
        fillMode: Image.PreserveAspectFit
    }
}
