import QtQuick
import QtQuick.Window
import QtTest
import Sayl.Ui
import "qrc:/ui/motion"

// The shimmer and the writing lines animate whichever application is active, but tick only
// while they are drawn: not in a hidden or minimised window, nor while their stage is faded out.
Item {
    id: top
    width: 100
    height: 100

    Window {
        id: other
        width: 200
        height: 100
        Column {
            Item {
                id: stage
                width: 200
                height: 60
                ShimmerLabel {
                    id: shimmer
                    text: "Transcribing"
                }
                WritingLinesIndicator {
                    id: lines
                    y: 30
                }
            }
        }
    }

    TestCase {
        name: "OnScreenClock"
        when: windowShown

        function test_theClocksTickOnlyWhileTheirItemIsDrawn() {
            if (Accessibility.reduceMotion) skip("a still frame under reduced motion never ticks")
            const clocks = [findChild(shimmer, "shimmerClock"), findChild(lines, "writingClock")]
            for (const clock of clocks) verify(clock !== null)
            other.show()
            for (const clock of clocks) tryCompare(clock, "running", true)
            other.hide()
            for (const clock of clocks) tryCompare(clock, "running", false)
            other.show()
            for (const clock of clocks) tryCompare(clock, "running", true)
            stage.visible = false
            for (const clock of clocks) tryCompare(clock, "running", false)
            stage.visible = true
            other.showMinimized()
            for (const clock of clocks) tryCompare(clock, "running", false)
            other.hide()
        }
    }
}
