import QtQuick
import QtQuick.Window

// The recording indicator's window: as large as the indicator (its owner sizes it to the view's
// implicit size, both sides in one request), placed on the screen top-centre or bottom-centre of
// the work area.
Window {
    id: overlay
    objectName: "indicatorWindow"
    title: "Sayl Indicator"
    color: "transparent"

    RecordingIndicatorView {
        id: view
        objectName: "indicatorView"
        anchors.fill: parent
        model: indicator
        compositing: indicatorCompositing
    }
}
