import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Sayl.Ui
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

    QtObject {
        id: store
        property string side: "top"
    }

    Component {
        id: boundPicker
        SaylSegmentedPicker {
            width: 240
            options: [{ text: "Top", value: "top" }, { text: "Bottom", value: "bottom" }]
            value: store.side
            onActivated: (chosen) => store.side = chosen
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
            property alias field: field
            property alias secondRow: secondRow
            SaylFormSection {
                id: second
                Rectangle { id: secondRow; implicitHeight: 30 }
                TextField { id: field; objectName: "field" }
            }
            // Rows made by repeaters, as pages list what they hold: a repeater is no row.
            property alias made: made
            SaylFormSection {
                id: made
                Repeater { model: 2; Rectangle { implicitHeight: 30 } }
                Rectangle { implicitHeight: 30 }
                Repeater { model: 0; Rectangle { implicitHeight: 30 } }
            }
            SaylFormSection {
                header: "Tall"
                Rectangle { implicitHeight: 900 }
            }
        }
    }

    Component {
        id: togglePage
        Rectangle {
            width: 300
            height: 80
            color: SaylPalette.surface
            property alias on: onRow
            property alias off: offRow
            Column {
                width: parent.width
                spacing: 8
                SaylFormToggleRow { id: onRow; width: 300; title: "On"; checked: true }
                SaylFormToggleRow { id: offRow; width: 300; title: "Off"; checked: false }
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

        function test_aBoundValueKeepsFollowingItsSettingAfterAClick() {
            store.side = "top"
            const picker = createTemporaryObject(boundPicker, top)
            waitForRendering(picker)
            mouseClick(named(picker, "segment1"))
            compare(store.side, "bottom")
            store.side = "top"
            compare(picker.value, "top")
            compare(picker.currentIndex, 0)
        }

        // The colour of a switch's track beside its knob, as drawn.
        function trackColour(page, row) {
            const track = named(row, "toggle").indicator
            const x = row.checked ? 6 : track.width - 6
            const at = track.mapToItem(page, x, track.height / 2)
            return grabImage(page).pixel(Math.round(at.x), Math.round(at.y))
        }

        function distance(a, b) {
            return Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b)
        }

        function test_aSwitchOnAndASwitchOffDifferAtAGlance() {
            const page = createTemporaryObject(togglePage, top)
            waitForRendering(page)
            const on = trackColour(page, page.on)
            const off = trackColour(page, page.off)
            verify(distance(on, SaylPalette.accent) < 0.1, "on is the accent, not " + on)
            verify(distance(off, SaylPalette.accent) > 0.5, "off is not the accent: " + off)
            verify(distance(off, SaylPalette.surface) > 0.15,
                   "off stands out from the card: " + off + " on " + SaylPalette.surface)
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
            compare(separators(form.second), 1)
        }

        function test_repeatersAddNoHairlineOfTheirOwn() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            compare(separators(form.made), 2)
            const card = named(form.made, "sectionCard")
            for (let i = 0; i < card.children.length; ++i) {
                const line = card.children[i]
                if (line.objectName !== "rowSeparator")
                    continue
                verify(line.y > 9 + 30 && line.y < card.height - 9 - 30,
                       "a hairline lies between rows, not at y " + line.y + " of " + card.height)
            }
        }

        function test_sectionsAndRowsTakeTheFormsWidth() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            compare(form.second.width, top.width - 40)
            compare(form.hidden.width, top.width - 40 - 28)
        }

        function test_aCardWhoseRowsAllHideComesBackWithThem() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            form.secondRow.visible = false
            form.field.visible = false
            form.secondRow.visible = true
            compare(named(form.second, "sectionCard").visible, true)
            compare(form.secondRow.visible, true)
        }

        function test_emptyHeaderAndFooterTakeNoSpace() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            compare(named(form.second, "sectionHeader").visible, false)
            compare(named(form.second, "sectionFooter").visible, false)
            compare(named(form, "sectionHeader").text, "Recommended")
        }

        function test_aClickOnTheEmptyBackgroundEndsEditing() {
            const form = createTemporaryObject(formPage, top)
            waitForRendering(form)
            form.field.forceActiveFocus()
            verify(form.field.activeFocus)
            mouseClick(form, 5, 5)
            verify(!form.field.activeFocus)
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
