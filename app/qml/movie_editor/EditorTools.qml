import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reelwick

// The tools for the current cut: split, trim, cut-offs, moves, duplicate, delete, sound and speed.
Flow {
    id: tools
    property MovieEditorScreen editor
    spacing: 4

    component Tool: ToolButton {
        property string iconName
        icon.source: "qrc:/Reelwick/assets/icons/" + iconName + ".svg"
        icon.width: 17
        icon.height: 17
        display: AbstractButton.TextBesideIcon
        Accessible.name: text
    }

    Tool {
        objectName: "splitButton"
        text: qsTr("Разрезать")
        iconName: "scissors"
        enabled: tools.editor.inside
        onClicked: tools.editor.split()
    }
    Tool {
        objectName: "trimButton"
        text: qsTr("Обрезка")
        iconName: "crop"
        onClicked: tools.editor.showTrim()
    }
    Tool {
        objectName: "cutLeftButton"
        text: qsTr("Обрезать слева")
        iconName: "first-page"
        enabled: tools.editor.inside
        onClicked: tools.editor.cutLeft()
    }
    Tool {
        objectName: "cutRightButton"
        text: qsTr("Обрезать справа")
        iconName: "last-page"
        enabled: tools.editor.inside
        onClicked: tools.editor.cutRight()
    }
    Tool {
        objectName: "moveLeftButton"
        text: qsTr("Влево")
        iconName: "arrow-back"
        enabled: tools.editor.index >= 1
        onClicked: tools.editor.moveLeft()
    }
    Tool {
        objectName: "moveRightButton"
        text: qsTr("Вправо")
        iconName: "arrow-forward"
        enabled: tools.editor.index + 1 < tools.editor.cutCount
        onClicked: tools.editor.moveRight()
    }
    Tool {
        objectName: "duplicateButton"
        text: qsTr("Дублировать")
        iconName: "copy"
        onClicked: tools.editor.duplicate()
    }
    Tool {
        objectName: "deleteButton"
        text: qsTr("Удалить")
        iconName: "delete"
        enabled: tools.editor.cutCount >= 2
        onClicked: tools.editor.remove()
    }
    Tool {
        objectName: "muteButton"
        text: tools.editor.currentMuted ? qsTr("Включить звук") : qsTr("Без звука")
        iconName: tools.editor.currentMuted ? "volume-off" : "volume-up"
        onClicked: tools.editor.toggleMute()
    }
    ComboBox {
        objectName: "speedList"
        // Written as the interface language writes numbers (1,5× in Russian and German).
        model: [0.5, 1.0, 1.5, 2.0].map(speed => speed.toLocaleString(Qt.locale(), "f", 1) + "×")
        currentIndex: tools.editor.currentSpeedIndex
        onActivated: index => tools.editor.chooseSpeed(index)
        Accessible.name: qsTr("Скорость") + " " + displayText
        implicitWidth: 96
    }
}
