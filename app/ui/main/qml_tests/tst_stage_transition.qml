import QtQuick
import QtTest
import Sayl.Ui
import "qrc:/ui/motion"

// A stage moves into and out of view while the application is the active one; in the background
// it changes at once, leaving nothing to draw frame after frame.
Item {
    id: top
    width: 200
    height: 200

    Component {
        id: stageComponent
        StageTransition {
            width: 200
            height: 200
            Rectangle { anchors.fill: parent; color: "teal" }
        }
    }

    TestCase {
        name: "StageTransition"
        when: windowShown

        function test_aStageChangesAtOnceOnlyInTheBackground_data() {
            return [
                { tag: "focus shift", kind: "focusShift" },
                { tag: "swell", kind: "swell" },
                { tag: "fade", kind: "fade" },
            ]
        }

        function test_aStageChangesAtOnceOnlyInTheBackground(data) {
            const background = createTemporaryObject(stageComponent, top,
                                                     { kind: data.kind, moves: false })
            background.active = true
            compare(background.opacity, 1)
            compare(background.blur, 0)
            background.active = false
            compare(background.opacity, 0)
            compare(background.blur, 0)
            compare(background.brightness, 0)
            verify(!background.visible)

            const watched = createTemporaryObject(stageComponent, top,
                                                  { kind: data.kind, moves: true })
            watched.active = true
            verify(watched.opacity < 1)
            tryCompare(watched, "opacity", 1)
            watched.active = false
            verify(watched.opacity > 0)
            tryCompare(watched, "opacity", 0)
        }
    }
}
