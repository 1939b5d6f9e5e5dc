import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reelwick

// The grade of the whole edit: presets, then brightness, contrast, saturation and temperature.
ColumnLayout {
    id: panel
    property MovieEditorScreen editor
    spacing: 8

    Label {
        text: qsTr("Цветокоррекция")
        font.pixelSize: 16
        font.bold: true
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
    }
    Flow {
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: Studio.language, panel.editor.presetNames
            Chip {
                objectName: "preset" + index
                text: modelData
                checked: panel.editor.presetIndex === index
                onClicked: {
                    panel.editor.choosePreset(index);
                    checked = Qt.binding(() => panel.editor.presetIndex === index);
                }
            }
        }
    }
    Repeater {
        model: [
            { "label": qsTr("Яркость"), "field": "light" },
            { "label": qsTr("Контраст"), "field": "contrast" },
            { "label": qsTr("Насыщенность"), "field": "saturation" },
            { "label": qsTr("Температура"), "field": "warmth" }
        ]
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                Layout.preferredWidth: 112
                text: modelData.label
                color: Theme.onSurface
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Slider {
                objectName: modelData.field + "Slider"
                Layout.fillWidth: true
                from: -1
                to: 1
                stepSize: 0.02
                value: panel.editor.gradeValues[index]
                Accessible.name: modelData.label
                onPressedChanged: if (pressed) panel.editor.beginGradeDrag()
                onMoved: {
                    if (!pressed)
                        panel.editor.beginGradeDrag();
                    panel.editor.setGradeField(modelData.field, value);
                }
            }
            Label {
                Layout.preferredWidth: 36
                horizontalAlignment: Text.AlignRight
                text: Math.round(panel.editor.gradeValues[index] * 100)
                color: Theme.onSurface
                Accessible.ignored: true
            }
        }
    }
}
