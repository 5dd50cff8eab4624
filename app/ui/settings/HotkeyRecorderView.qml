import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import QtQuick.Window
import "qrc:/ui/design"
import Sayl.Ui

// The hot key as key caps; a click records a new one. Recording ends when a hot key is taken,
// on Escape, on a second click, or when the recorder leaves the screen.
AbstractButton {
    id: control
    readonly property alias recorder: recorder
    readonly property QtObject settingsService: typeof settings !== "undefined" ? settings : null
    readonly property QtObject monitorService: typeof hotkeyMonitor !== "undefined" ? hotkeyMonitor : null
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible

    HotkeyRecorder {
        id: recorder
        settings: control.settingsService
        hotkeyMonitor: control.monitorService
    }

    onOnScreenChanged: if (!onScreen && recorder.isRecording) recorder.stopRecording()
    onClicked: recorder.toggle()

    implicitWidth: Math.max(120, face.implicitWidth + 16)
    implicitHeight: Math.max(30, face.implicitHeight + 8)
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.text: recorder.isRecording ? qsTr("Press a key combination, or hold a modifier and release")
                                       : qsTr("Click to record a new hotkey")
    Accessible.name: recorder.isRecording ? qsTr("Press hotkey…")
                                          : (recorder.sideLabel + " " + recorder.keycapSymbols.join(" ")).trim()

    contentItem: Item {
        Row {
            id: face
            anchors.centerIn: parent
            spacing: 5

            Text {
                objectName: "prompt"
                visible: recorder.showsPrompt
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Press hotkey…")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: SaylPalette.inkSecondary
            }
            Text {
                objectName: "sideLabel"
                visible: !recorder.showsPrompt && recorder.sideLabel.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: recorder.sideLabel
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: SaylPalette.inkSecondary
            }
            Repeater {
                objectName: "keycaps"
                model: recorder.showsPrompt ? [] : recorder.keycapSymbols
                delegate: Label {
                    required property string modelData
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: SaylPalette.ink
                    horizontalAlignment: Text.AlignHCenter
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 3
                    bottomPadding: 3
                    width: Math.max(16 + 12, implicitWidth)
                    background: Rectangle {
                        radius: 5
                        color: recorder.isRecording
                               ? Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.15)
                               : Qt.rgba(0.5, 0.5, 0.5, 0.14)
                        border.width: 0.5
                        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                    }
                }
            }
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: recorder.isRecording
                   ? Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.08)
                   : "transparent"
        }
        Shape {
            anchors.fill: parent
            ShapePath {
                id: outline
                strokeWidth: 1
                strokeColor: recorder.isRecording ? SaylPalette.accent : Qt.rgba(0.5, 0.5, 0.5, 0.35)
                strokeStyle: recorder.isRecording ? ShapePath.DashLine : ShapePath.SolidLine
                dashPattern: [4, 3]
                capStyle: ShapePath.FlatCap
                joinStyle: ShapePath.MiterJoin
                miterLimit: 10
                fillColor: "transparent"
                // A rounded rectangle of radius 8, half a point inside the bounds.
                readonly property real r: 8
                readonly property real right: control.width - 0.5
                readonly property real bottom: control.height - 0.5
                startX: 0.5 + r; startY: 0.5
                PathLine { x: outline.right - outline.r; y: 0.5 }
                PathArc { x: outline.right; y: 0.5 + outline.r; radiusX: outline.r; radiusY: outline.r }
                PathLine { x: outline.right; y: outline.bottom - outline.r }
                PathArc { x: outline.right - outline.r; y: outline.bottom; radiusX: outline.r; radiusY: outline.r }
                PathLine { x: 0.5 + outline.r; y: outline.bottom }
                PathArc { x: 0.5; y: outline.bottom - outline.r; radiusX: outline.r; radiusY: outline.r }
                PathLine { x: 0.5; y: 0.5 + outline.r }
                PathArc { x: 0.5 + outline.r; y: 0.5; radiusX: outline.r; radiusY: outline.r }
            }
        }
    }
}
