import QtQuick
import QtQuick.Window
import QtTest
import "qrc:/ui/design"

// A page pushed past the bottom of its window is drawn higher by exactly the overflow.
Item {
    id: top
    width: 300
    height: 400

    Component {
        id: pushedPage
        Item {
            property alias fix: pushedFix
            width: 100
            height: 80
            WindowChromeOverflowFix {
                id: pushedFix
                anchors.fill: parent
                Rectangle { anchors.fill: parent }
            }
        }
    }

    Component {
        id: page
        WindowChromeOverflowFix {
            width: 100
            Rectangle { width: 100; height: 80 }
        }
    }

    Window {
        id: growing
        width: 100
        height: 0
        WindowChromeOverflowFix {
            id: growingFix
            y: 20
            width: 100
            height: 80
            Rectangle { anchors.fill: parent }
        }
    }

    TestCase {
        name: "WindowChromeOverflowFix"
        when: windowShown

        function test_contentPastTheBottomMovesUpByTheOverflow() {
            const fix = createTemporaryObject(page, top, { y: top.height - 50, height: 80 })
            wait(0)
            compare(fix.shift, 30)
            fix.update()
            compare(fix.shift, 30)
        }

        // Chrome pushes a page down by moving what holds it, not the page itself.
        function test_aMoveOfWhatHoldsTheContentMovesItUpToo() {
            const holder = createTemporaryObject(pushedPage, top, { y: top.height - 80 })
            wait(0)
            compare(holder.fix.shift, 0)
            holder.y = top.height - 50
            compare(holder.fix.shift, 30)
            holder.y = 10
            compare(holder.fix.shift, 0)
        }

        // A window has no height until it shows: once it has one, the content that fits goes back.
        function test_aWindowThatGrowsTakesTheShiftBack() {
            growing.height = 50
            growing.show()
            tryCompare(growingFix, "shift", 50)
            growing.height = 200
            tryCompare(growingFix, "shift", 0)
            growing.hide()
        }

        function test_contentThatFitsStaysWhereItIs() {
            const fix = createTemporaryObject(page, top, { y: 100, height: 80 })
            wait(0)
            compare(fix.shift, 0)
        }
    }
}
