import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sayl.Ui
import "../design"

// The settings window's content: six tabs, each page in a navigation stack of its own. The
// pages read the services themselves; this view only knows which tab shows.
SaylThemedView {
    id: root
    // The tag of the tab showing; each new view starts on "general".
    property string tab: "general"

    readonly property var pages: [
        { tag: "general", label: qsTr("General"), glyph: "gearshape",
          url: "qrc:/ui/settings/general/GeneralSettingsView.qml" },
        { tag: "hotkey", label: qsTr("Hotkey"), glyph: "sayl.keyboard",
          url: "qrc:/ui/settings/HotkeySettingsView.qml" },
        { tag: "models", label: qsTr("Models"), glyph: "sayl.model",
          url: "qrc:/ui/settings/ModelsView.qml" },
        { tag: "text", label: qsTr("Text"), glyph: "character.cursor.ibeam",
          url: "qrc:/ui/settings/text/TextCleanupSettingsView.qml" },
        { tag: "permissions", label: qsTr("Permissions"), glyph: "lock.shield",
          url: "qrc:/ui/settings/PermissionsView.qml" },
        { tag: "diagnostics", label: qsTr("Diagnostics"), glyph: "sayl.diagnostics",
          url: "qrc:/ui/settings/diagnostics/DiagnosticsView.qml" }
    ]
    readonly property int currentIndex: Math.max(0, pages.findIndex(page => page.tag === tab))

    width: 580
    height: 560
    implicitWidth: 580
    implicitHeight: 560

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: bar
            objectName: "tabBar"
            Layout.fillWidth: true
            currentIndex: root.currentIndex
            background: Rectangle {
                color: SaylPalette.canvas
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: SaylPalette.hairline
                }
            }

            Repeater {
                model: root.pages
                delegate: TabButton {
                    required property var modelData
                    objectName: "tab-" + modelData.tag
                    text: modelData.label
                    display: AbstractButton.TextUnderIcon
                    icon.source: Glyphs.glyphImage(modelData.glyph)
                    icon.width: 18
                    icon.height: 18
                    icon.color: checked ? SaylPalette.accent : SaylPalette.inkSecondary
                    font.pixelSize: 11
                    // The style takes a chosen tab's label from the window text and any other's
                    // from the bright text, which is white.
                    palette.windowText: SaylPalette.accent
                    palette.brightText: SaylPalette.inkSecondary
                    // Choosing a tab writes its tag; the bar follows `tab` back.
                    onClicked: root.tab = modelData.tag
                    background: Rectangle {
                        color: parent.checked
                               ? Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.1)
                               : "transparent"
                    }
                }
            }
        }

        StackLayout {
            id: stacks
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.currentIndex

            Repeater {
                model: root.pages
                delegate: StackView {
                    required property var modelData
                    objectName: "stack-" + modelData.tag
                    clip: true
                    // A page that is not in this build shows nothing.
                    initialItem: Loader {
                        objectName: "page-" + modelData.tag
                        source: modelData.url
                    }
                }
            }
        }
    }
}
