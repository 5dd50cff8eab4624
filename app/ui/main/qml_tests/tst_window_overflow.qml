import QtQuick
import QtTest
import "qrc:/ui/design"

// A page pushed past the bottom of its window is drawn higher by exactly the overflow.
Item {
    id: top
    width: 300
    height: 400

    Component {
        id: page
        WindowChromeOverflowFix {
            width: 100
            Rectangle { width: 100; height: 80 }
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

        function test_contentThatFitsStaysWhereItIs() {
            const fix = createTemporaryObject(page, top, { y: 100, height: 80 })
            wait(0)
            compare(fix.shift, 0)
        }
    }
}
