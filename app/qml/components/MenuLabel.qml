import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reelwick

// A mark and a label on one line, as in the studio menu and every language list.
RowLayout {
    property string mark
    property string label
    property color color: Theme.onSurface
    spacing: 10

    Label {
        text: parent.mark
        font.pixelSize: 19
        Accessible.ignored: true
    }
    Label {
        Layout.fillWidth: true
        text: parent.label
        color: parent.color
        elide: Text.ElideRight
    }
}
