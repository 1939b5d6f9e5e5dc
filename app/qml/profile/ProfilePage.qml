import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reelwick

// The profile page: name, interface language and service address, saved together.
Page {
    id: page
    objectName: "profilePage"
    property ProfileScreen screen
    Component.onCompleted: screen.viewAttached()
    Component.onDestruction: if (screen) screen.viewGone()

    background: Rectangle {
        color: Theme.background
    }
    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            IconButton {
                objectName: "backButton"
                tip: qsTr("Назад")
                iconName: "back"
                onClicked: Studio.navigator.pop()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Личный кабинет")
                font.pixelSize: 18
                color: Theme.onSurface
                elide: Text.ElideRight
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroller.availableWidth - 32, 480)
            x: (scroller.availableWidth - width) / 2
            spacing: 12

            Item { implicitHeight: 8 }
            Label {
                text: qsTr("Профиль")
                font.pixelSize: 20
                font.bold: true
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
            }
            Label {
                text: qsTr("Имя профиля")
                color: Theme.onSurface
                opacity: 0.7
                font.pixelSize: 12
                Accessible.ignored: true
            }
            TextField {
                objectName: "nameField"
                Layout.fillWidth: true
                Accessible.name: qsTr("Имя профиля")
                maximumLength: 80
                text: page.screen.name
                onTextEdited: page.screen.name = text
            }
            Label {
                Layout.topMargin: 8
                text: qsTr("Настройки")
                font.pixelSize: 20
                font.bold: true
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
            }
            Label {
                text: qsTr("Язык интерфейса")
                color: Theme.onSurface
                opacity: 0.7
                font.pixelSize: 12
                Accessible.ignored: true
            }
            ComboBox {
                id: languages
                objectName: "languageField"
                Layout.fillWidth: true
                Accessible.name: qsTr("Язык интерфейса")
                enabled: !page.screen.saving
                model: page.screen.languages
                textRole: "label"
                valueRole: "value"
                currentIndex: page.screen.languageIndex
                onActivated: index => page.screen.languageIndex = index
                leftPadding: 12
                contentItem: MenuLabel {
                    mark: languages.currentIndex >= 0 ? page.screen.languages[languages.currentIndex].mark : ""
                    label: languages.displayText
                }
                delegate: ItemDelegate {
                    width: languages.width
                    height: 48
                    text: modelData.label
                    Accessible.name: modelData.label
                    highlighted: languages.highlightedIndex === index
                    contentItem: MenuLabel {
                        mark: modelData.mark
                        label: modelData.label
                    }
                }
            }
            Label {
                text: qsTr("Адрес сервиса")
                color: Theme.onSurface
                opacity: 0.7
                font.pixelSize: 12
                Accessible.ignored: true
            }
            TextField {
                objectName: "serviceAddressField"
                Layout.fillWidth: true
                Accessible.name: qsTr("Адрес сервиса")
                inputMethodHints: Qt.ImhUrlCharactersOnly
                enabled: !page.screen.saving
                text: page.screen.serviceAddress
                onTextEdited: page.screen.serviceAddress = text
            }
            ItemDelegate {
                objectName: "assistantRow"
                Layout.fillWidth: true
                Accessible.name: qsTr("Мой ИИ через MCP")
                Accessible.description: page.screen.endpoint
                onClicked: page.screen.openAssistantHelp()
                contentItem: RowLayout {
                    spacing: 14
                    Icon {
                        name: "hub"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Мой ИИ через MCP")
                            color: Theme.onSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "endpoint"
                            Layout.fillWidth: true
                            text: page.screen.endpoint
                            color: Theme.onSurface
                            opacity: 0.65
                            font.pixelSize: 13
                            elide: Text.ElideMiddle
                        }
                    }
                    IconButton {
                        objectName: "copyAddressButton"
                        tip: qsTr("Скопировать адрес")
                        iconName: "copy"
                        onClicked: page.screen.copyEndpoint()
                    }
                }
            }
            TextField {
                objectName: "accessKeyField"
                Layout.fillWidth: true
                Accessible.name: qsTr("Ключ доступа")
                // What a screen reader calls it: Qt reads a password field's own name as empty.
                AccessibleName.text: qsTr("Ключ доступа")
                placeholderText: page.screen.keyStored ? "••••••••" : qsTr("Ключ доступа")
                echoMode: TextInput.Password
                enabled: !page.screen.saving
                text: page.screen.accessKey
                onTextEdited: page.screen.accessKey = text
            }
            Label {
                objectName: "keyProblem"
                Layout.fillWidth: true
                visible: page.screen.keyProblem.length > 0
                text: page.screen.keyProblem
                color: Theme.onSurface
                opacity: 0.7
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "profileMessage"
                Layout.fillWidth: true
                visible: page.screen.message.length > 0
                text: page.screen.message
                color: Theme.error
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "saveProfileButton"
                Accessible.name: text
                Layout.fillWidth: true
                highlighted: true
                Material.foreground: Theme.onPrimary
                text: qsTr("Сохранить")
                enabled: !page.screen.saving
                onClicked: page.screen.save()
            }
            Item { implicitHeight: 16 }
        }
    }
}
