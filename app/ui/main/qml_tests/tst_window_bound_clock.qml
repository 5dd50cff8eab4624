import QtQuick
import QtQuick.Window
import QtTest
import Sayl.Ui
import "qrc:/ui/motion"
import "qrc:/ui/main"

// An ambient clock that pauses in the background stops while its window or its item is not shown,
// so nothing is drawn for it.
Item {
    id: top
    width: 100
    height: 100

    Window {
        id: other
        width: 100
        height: 100
        Item {
            id: host
            anchors.fill: parent
        }
        WindowBoundClock {
            id: clock
            host: host
            fps: 15
            pausesInBackground: true
        }
        SaylOrbButton {
            id: orbButton
            diameter: 40
        }
    }

    TestCase {
        name: "WindowBoundClock"
        when: windowShown

        function test_theClockRunsOnlyWhileItsWindowAndItemShow() {
            if (Accessibility.reduceMotion) skip("a still frame under reduced motion never ticks")
            other.show()
            tryCompare(clock, "running", true)
            other.hide()
            tryCompare(clock, "running", false)
            other.show()
            tryCompare(clock, "running", true)
            host.visible = false
            tryCompare(clock, "running", false)
            host.visible = true
            tryCompare(clock, "running", true)
            other.hide()
        }

        // The main window fades its record button out while the application starts.
        function test_anOrbFadedOutByItsOwnerStandsStill() {
            if (Accessibility.reduceMotion) skip("a still frame under reduced motion never ticks")
            const orbClock = findChild(orbButton, "orbClock")
            verify(orbClock !== null)
            other.show()
            tryCompare(orbClock, "running", true)
            orbButton.opacity = 0
            tryCompare(orbClock, "running", false)
            orbButton.opacity = 1
            tryCompare(orbClock, "running", true)
            other.hide()
        }
    }
}
