import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// Picks the part of a shot to keep with two handles that stay at least one frame apart.
Dialog {
    id: dialog
    objectName: "trimDialog"
    property int request: 0
    property real length: 0
    property real step: 0
    property bool answered: false
    // The last accepted handle values: a move that leaves less than one frame is undone.
    property real from: 0
    property real to: 0
    modal: true
    // Popups live in the window's overlay: they take the studio's dark theme explicitly.
    Material.theme: Material.Dark
    Material.accent: Theme.primary
    // A dark veil over the page, as the dark theme expects.
    Overlay.modal: Rectangle {
        color: "#99000000"
    }

    function ask(request, title, length, step) {
        dialog.request = request;
        dialog.title = title;
        dialog.length = length;
        dialog.step = step;
        dialog.answered = false;
        dialog.from = 0;
        dialog.to = length;
        slider.setValues(0, length);
        open();
    }
    // As shot rows write seconds: the interface language's decimal separator.
    function seconds(microseconds) {
        return (microseconds / 1000000).toLocaleString(Qt.locale(), "f", 2);
    }
    onClosed: {
        if (!answered)
            Studio.dialogs.dismissRange(request);
    }

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            objectName: "trimRangeText"
            Layout.fillWidth: true
            text: qsTr("{0} – {1} с").replace("{0}", dialog.seconds(dialog.from)).replace("{1}", dialog.seconds(dialog.to))
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
        }
        RangeSlider {
            id: slider
            objectName: "trimSlider"
            Layout.fillWidth: true
            from: 0
            to: Math.max(dialog.length, 1)
            Accessible.name: dialog.title
            first.onMoved: {
                if (second.value - first.value < dialog.step)
                    first.value = dialog.from;
                else
                    dialog.from = first.value;
            }
            second.onMoved: {
                if (second.value - first.value < dialog.step)
                    second.value = dialog.to;
                else
                    dialog.to = second.value;
            }
        }
    }

    footer: Flow {
        spacing: 8
        padding: 12
        layoutDirection: Qt.RightToLeft
        Button {
            objectName: "trimApply"
            text: qsTr("Применить")
            highlighted: true
            Accessible.name: text
            onClicked: {
                dialog.answered = true;
                Studio.dialogs.answerRange(dialog.request, dialog.from, dialog.to);
                dialog.close();
            }
        }
        Button {
            objectName: "trimCancel"
            text: qsTr("Отмена")
            flat: true
            Accessible.name: text
            onClicked: dialog.close()
        }
    }
}
