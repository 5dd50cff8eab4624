import QtQuick
import QtTest
import "qrc:/ui/settings"

Item {
    id: top
    width: 200
    height: 100

    Component {
        id: counting
        CountingText { font.pixelSize: 11 }
    }

    TestCase {
        name: "CountingText"
        when: windowShown

        function test_aNewWholeNumberRollsInFromBelowAsTheOldOneLeavesUpwards() {
            const label = createTemporaryObject(counting, top, { text: "45%" })
            compare(label.shownText, "45%")
            verify(!label.rolling)
            const entering = findChild(label, "shownText")
            const leaving = findChild(label, "leavingText")
            // Every position the roll passes through is seen, however few frames a busy machine
            // draws of it.
            let enteredFromBelow = false
            let leftUpwards = false
            entering.yChanged.connect(() => { if (entering.y > 0) enteredFromBelow = true })
            leaving.yChanged.connect(() => { if (leaving.y < 0) leftUpwards = true })
            label.text = "46%"
            verify(label.rolling)
            compare(label.shownText, "46%")
            compare(label.leavingText, "45%")
            tryVerify(() => !label.rolling, 120000)
            verify(enteredFromBelow, "the new number starts below")
            verify(leftUpwards, "the old number moves up")
            compare(entering.y, 0)
            compare(entering.opacity, 1)
            verify(!leaving.visible)
        }

        function test_otherChangesShowAtOnce_data() {
            return [
                { tag: "preparing to a number", from: "Preparing…", to: "3%" },
                { tag: "a number to stalled", from: "45%", to: "Stalled — waiting for network…" },
                { tag: "the same number", from: "45%", to: "45%" },
            ]
        }

        function test_otherChangesShowAtOnce(data) {
            const label = createTemporaryObject(counting, top, { text: data.from })
            label.text = data.to
            verify(!label.rolling)
            compare(label.shownText, data.to)
            compare(findChild(label, "shownText").y, 0)
        }

        function test_aChangeDuringARollEndsItAndRollsAgain() {
            const label = createTemporaryObject(counting, top, { text: "45%" })
            label.text = "46%"
            label.text = "47%"
            verify(label.rolling)
            compare(label.leavingText, "46%")
            compare(label.shownText, "47%")
        }
    }
}
