import QtQuick
import Sayl.Ui

// The elapsed time under the recording stage: large minutes and seconds, small tenths. The
// desktop's sans faces draw digits of one width, so the readout does not jitter as it counts.
Row {
    id: root
    property string main: "00:00"
    property string tenths: ".0"

    Accessible.role: Accessible.StaticText
    Accessible.name: main + tenths

    Text {
        text: root.main
        textFormat: Text.PlainText
        font.pixelSize: 40
        color: SaylPalette.ink
    }
    Text {
        anchors.baseline: parent.children[0].baseline
        text: root.tenths
        textFormat: Text.PlainText
        font.pixelSize: 20
        color: SaylPalette.inkTertiary
    }
}
