import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// A question answered with one of its buttons, for controllers that ask through the dialog service.
Dialog {
    id: dialog
    objectName: "questionDialog"
    property int request: 0
    property var buttons: []
    property int primary: -1
    property bool answered: false
    modal: true
    // Popups live in the window's overlay: they take the studio's dark theme explicitly.
    Material.theme: Material.Dark
    Material.accent: Theme.primary
    // A dark veil over the page, as the dark theme expects.
    Overlay.modal: Rectangle {
        color: "#99000000"
    }
    width: Math.min(parent ? parent.width - 32 : 420, 520)

    property string text

    function ask(request, title, buttons, primary, text) {
        dialog.request = request;
        dialog.title = title;
        dialog.text = text;
        dialog.buttons = buttons;
        dialog.primary = primary;
        dialog.answered = false;
        open();
    }
    onClosed: {
        if (!answered)
            Studio.dialogs.answer(request, -1);
    }

    contentItem: Label {
        objectName: "questionText"
        text: dialog.text
        visible: dialog.text.length > 0
        wrapMode: Text.Wrap
    }

    footer: Flow {
        spacing: 8
        padding: 12
        layoutDirection: Qt.RightToLeft
        Repeater {
            // Right to left: the last button, the primary one, sits at the right edge.
            model: dialog.buttons.slice().reverse()
            Button {
                objectName: "questionButton" + (dialog.buttons.length - 1 - index)
                text: modelData
                highlighted: dialog.buttons.length - 1 - index === dialog.primary
                flat: !highlighted
                Accessible.name: text
                onClicked: {
                    dialog.answered = true;
                    Studio.dialogs.answer(dialog.request, dialog.buttons.length - 1 - index);
                    dialog.close();
                }
            }
        }
    }
}
