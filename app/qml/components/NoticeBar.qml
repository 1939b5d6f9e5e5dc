import QtQuick
import QtQuick.Controls
import Reelwick

// A transient notice at the bottom of the window; its text can be selected when it is something to
// copy, such as an address.
Popup {
    id: bar
    objectName: "noticeBar"
    property string text
    property bool selectable: false

    x: (parent ? parent.width - width : 0) / 2
    y: parent ? parent.height - height - 24 : 0
    width: Math.min(parent ? parent.width - 32 : 480, 560)
    padding: 14
    closePolicy: Popup.NoAutoClose
    background: Rectangle {
        radius: 8
        color: "#2A2F36"
    }

    function show(text, milliseconds, selectable) {
        bar.text = text;
        bar.selectable = selectable;
        hide.interval = milliseconds;
        hide.restart();
        bar.open();
    }

    Timer {
        id: hide
        onTriggered: bar.close()
    }

    contentItem: TextEdit {
        objectName: "noticeText"
        text: bar.text
        readOnly: true
        selectByMouse: bar.selectable
        selectByKeyboard: bar.selectable
        wrapMode: TextEdit.Wrap
        color: Theme.onSurface
        selectionColor: Theme.selection
        font.pixelSize: 14
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.text
    }
}
