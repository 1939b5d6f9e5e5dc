import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Reelwick

// The projects of the library, newest first; a row reopens its project.
ColumnLayout {
    id: list
    objectName: "recentProjects"
    property RecentProjects model
    spacing: 0

    Component.onCompleted: model.attach()

    Item { implicitHeight: 24 }
    Label {
        text: qsTr("Недавние проекты")
        font.pixelSize: 22
        font.bold: true
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
    }
    Item { implicitHeight: 8 }

    Label {
        objectName: "recentFailure"
        Layout.fillWidth: true
        visible: list.model.state === RecentProjects.Failed
        text: qsTr("Не удалось открыть список проектов.")
        color: Theme.error
        wrapMode: Text.Wrap
    }
    ProgressBar {
        Layout.fillWidth: true
        visible: list.model.state === RecentProjects.Loading
        indeterminate: true
    }
    Label {
        objectName: "recentEmpty"
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        visible: list.model.state === RecentProjects.Ready && list.model.entries.length === 0
        text: qsTr("Здесь появятся проекты, которые вы откроете или создадите на этом устройстве.")
        color: Theme.onSurface
        opacity: 0.7
        wrapMode: Text.Wrap
    }

    Repeater {
        model: list.model.entries
        ItemDelegate {
            objectName: "recent-" + modelData.id
            Layout.fillWidth: true
            implicitHeight: 62
            Accessible.name: modelData.title
            Accessible.description: modelData.subtitle
            onClicked: list.model.open(index)

            contentItem: RowLayout {
                spacing: 14
                Rectangle {
                    Layout.preferredWidth: 66
                    Layout.preferredHeight: 46
                    radius: 7
                    color: thumbnail.status === Image.Ready ? "transparent" : "#262B30"
                    Accessible.ignored: true
                    Image {
                        id: thumbnail
                        anchors.fill: parent
                        source: modelData.thumbnail
                        sourceSize: Qt.size(132, 92)
                        cache: false
                    }
                    Icon {
                        anchors.centerIn: parent
                        name: "film"
                        visible: thumbnail.status !== Image.Ready
                        opacity: 0.7
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: modelData.title
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        font.pixelSize: 16
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.subtitle
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        opacity: 0.65
                        font.pixelSize: 13
                    }
                }
                Icon {
                    name: "chevron"
                    opacity: 0.6
                }
            }
        }
    }
}
