import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sayl.Ui
import "../design"

// One step of the onboarding's checklist: its badge, its title, and its "Enable" button until
// it is done; while the model downloads, row 4 shows the download's ring instead.
Rectangle {
    id: root
    property bool done: false
    property string number
    property string title
    property bool downloading: false
    property real progress: 0
    signal activated()

    implicitHeight: content.implicitHeight + 20
    radius: 10
    color: SaylPalette.surface
    border.color: SaylPalette.hairline
    border.width: 0.75
    Accessible.role: Accessible.ListItem
    Accessible.name: title

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12

        SetupStepBadge {
            done: root.done
            number: root.number
        }
        Text {
            objectName: "stepTitle" + root.number
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            // Wrapped, never cut: a model's name or a long step title is read whole.
            wrapMode: Text.WordWrap
            color: SaylPalette.ink
            font.pixelSize: 13
        }
        DownloadProgressRing {
            visible: !root.done && root.downloading && root.number === "4"
            progress: root.progress
            size: 22
            lineWidth: 2
            tint: SaylPalette.accent
        }
        SaylSecondaryButton {
            objectName: "enable" + root.number
            visible: !root.done && !(root.downloading && root.number === "4")
            text: qsTr("Enable")
            font.pixelSize: 11
            // A small control, as the row's only action.
            topPadding: 3
            bottomPadding: 3
            leftPadding: 10
            rightPadding: 10
            implicitHeight: 24
            onClicked: root.activated()
        }
    }
}
