import QtQuick
import QtTest
import "qrc:/ui/design"

Item {
    id: top
    width: 580
    height: 560

    Component {
        id: pickerPage
        SaylSegmentedPicker {
            property var reported: []
            width: 240
            options: [{ text: "Top", value: "top" }, { text: "Bottom", value: "bottom" },
                      { text: "Side", value: "side", glyph: "gearshape" }]
            value: "top"
            onActivated: (chosen) => reported.push(chosen)
        }
    }

    Component {
        id: formPage
        SaylForm {
            anchors.fill: parent
            title: "Models"
            property alias second: second
            property alias hidden: hidden
            SaylFormSection {
                objectName: "first"
                header: "Recommended"
                footer: "Every model runs fully on device."
                Rectangle { implicitHeight: 30 }
                Rectangle { id: hidden; implicitHeight: 30; visible: false }
                Rectangle { implicitHeight: 30 }
                Rectangle { implicitHeight: 30 }
            }
            SaylFormSection {
                id: second
                Rectangle { implicitHeight: 30 }
            }
            SaylFormSection {
                header: "Tall"
                Rectangle { implicitHeight: 900 }
            }
        }
    }

    function separators(item) {
        let found = 0
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === "rowSeparator" && child.visible)
                ++found
            found += separators(child)
        }
        return found
    }

    function named(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name)
                return child
            const inner = named(child, name)
            if (inner)
                return inner
        }
        return null
    }

    TestCase {
        name: "SaylSegmentedPicker"
        when: windowShown

        function test_aClickChoosesAndReportsOnlyChanges() {
            const picker = createTemporaryObject(pickerPage, top)
            waitForRendering(picker)
            compare(picker.currentIndex, 0)
            const bottom = named(picker, "segment1")
            mouseClick(bottom)
            compare(picker.value, "bottom")
            compare(picker.reported, ["bottom"])
            // Choosing what is already chosen says nothing.
            mouseClick(bottom)
            compare(picker.reported, ["bottom"])
        }

        function test_arrowKeysMoveTheChoiceAndStopAtTheEnds() {
            const picker = createTemporaryObject(pickerPage, top)
            picker.forceActiveFocus()
            keyClick(Qt.Key_Left)
            compare(picker.value, "top")
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(picker.value, "side")
            compare(picker.reported, ["bottom", "side"])
        }

        function test_aValueSetFromOutsideMovesTheChoiceWithoutReporting() {
            const picker = createTemporaryObject(pickerPage, top)
            picker.value = "side"
            compare(picker.currentIndex, 2)
            compare(named(picker, "segment2").checked, true)
            picker.value = "nowhere"
            compare(picker.currentIndex, -1)
            compare(picker.reported, [])
        }

        function test_segmentsShareTheWidth() {
            const picker = createTemporaryObject(pickerPage, top)
            waitForRendering(picker)
            compare(named(picker, "segment0").width, named(picker, "segment2").width)
        }
    }

    TestCase {
        name: "SaylForm"
        when: windowShown

        function test_hairlinesSeparateOnlyTheRowsShowing() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            const first = named(form, "first")
            // Three rows showing, so two hairlines; the hidden row leaves none of its own.
            compare(separators(first), 2)
            form.hidden.visible = true
            compare(separators(first), 3)
            compare(separators(form.second), 0)
        }

        function test_sectionsAndRowsTakeTheFormsWidth() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            compare(form.second.width, top.width - 40)
            compare(form.hidden.width, top.width - 40 - 28)
        }

        function test_emptyHeaderAndFooterTakeNoSpace() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            compare(named(form.second, "sectionHeader").visible, false)
            compare(named(form.second, "sectionFooter").visible, false)
            compare(named(form, "sectionHeader").text, "Recommended")
        }

        function test_aTallFormScrolls() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            verify(form.flickable.contentHeight > top.height)
            form.flickable.contentY = form.flickable.contentHeight - form.flickable.height
            compare(form.flickable.atYEnd, true)
        }
    }
}
