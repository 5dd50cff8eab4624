import QtQuick
import QtQuick.Window

// The recording indicator's window: as large as the indicator, which the window places on the
// screen (top-centre or bottom-centre of the work area).
Window {
    id: overlay
    objectName: "indicatorWindow"
    title: "Sayl Indicator"
    color: "transparent"
    width: Math.max(1, Math.ceil(view.implicitWidth))
    height: Math.max(1, Math.ceil(view.implicitHeight))

    RecordingIndicatorView {
        id: view
        anchors.fill: parent
        model: indicator
        compositing: indicatorCompositing
    }
}
