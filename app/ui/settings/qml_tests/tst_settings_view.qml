import QtQuick
import QtQuick.Controls.Basic
import QtTest
import "qrc:/ui/settings"
import Sayl.Ui

Item {
    id: top
    width: 700
    height: 700

    Component {
        id: settingsPage
        SettingsView {}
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

    // Every item named `name` under `item` that is showing.
    function shownNamed(item, name) {
        let found = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name && child.visible)
                found.push(child)
            found = found.concat(shownNamed(child, name))
        }
        return found
    }

    TestCase {
        name: "SettingsView"
        when: windowShown

        function test_aNewViewShowsGeneral() {
            const view = createTemporaryObject(settingsPage, top)
            compare(view.tab, "general")
            compare(named(view, "tabBar").currentIndex, 0)
            compare(named(view, "pages").currentIndex, 0)
        }

        function test_ourPagesLoadAndAbsentOnesShowNothing() {
            const view = createTemporaryObject(settingsPage, top)
            compare(named(view, "page-models").status, Loader.Ready)
            verify(named(view, "page-models").item !== null)
            // The general page comes from elsewhere; without it the tab is empty, not broken.
            const general = named(view, "page-general")
            verify(general.status === Loader.Ready || general.status === Loader.Error)
        }

        function test_settingTheTagSelectsItsTabAndAClickWritesIt() {
            const view = createTemporaryObject(settingsPage, top)
            view.tab = "permissions"
            compare(named(view, "tabBar").currentIndex, 4)
            compare(named(view, "pages").currentIndex, 4)
            mouseClick(named(view, "tab-hotkey"))
            compare(view.tab, "hotkey")
            compare(named(view, "pages").currentIndex, 1)
        }

        // The style draws an unchosen tab's label in its bright text, white on a light desktop.
        function test_aTabsLabelIsTheAccentWhenChosenAndSecondaryInkOtherwise() {
            const view = createTemporaryObject(settingsPage, top)
            view.tab = "models"
            verify(Qt.colorEqual(named(view, "tab-models").contentItem.color, SaylPalette.accent))
            for (const tag of ["general", "hotkey", "text", "permissions", "diagnostics"]) {
                verify(Qt.colorEqual(named(view, "tab-" + tag).contentItem.color,
                                     SaylPalette.inkSecondary), tag)
            }
        }

        function test_theTabsInOrder() {
            const view = createTemporaryObject(settingsPage, top)
            compare(view.pages.map(page => page.tag),
                    ["general", "hotkey", "models", "text", "permissions", "diagnostics"])
            compare(view.pages.map(page => page.label),
                    ["General", "Hotkey", "Models", "Text", "Permissions", "Diagnostics"])
        }

        function test_theSizeStaysWhateverTabShows() {
            const view = createTemporaryObject(settingsPage, top)
            for (const tag of ["general", "models", "diagnostics"]) {
                view.tab = tag
                compare(view.width, 580)
                compare(view.height, 560)
            }
        }

        function test_leavingTheHotkeyTabEndsRecording() {
            const view = createTemporaryObject(settingsPage, top)
            view.tab = "hotkey"
            const recorder = named(view, "recorder")
            waitForRendering(recorder)
            compare(named(recorder, "sideLabel").text, "Right")
            compare(recorder.recorder.keycapSymbols, ["Alt"])
            // The stack layout shows its current page when it next lays out.
            tryCompare(recorder, "onScreen", true)
            mouseClick(recorder)
            verify(recorder.recorder.isRecording)
            compare(named(recorder, "prompt").visible, true)
            view.tab = "models"
            tryCompare(recorder.recorder, "isRecording", false)
            compare(named(recorder, "prompt").visible, false)
        }

        function test_thePermissionsPageOffersEnableForWhatIsMissing() {
            const view = createTemporaryObject(settingsPage, top)
            view.tab = "permissions"
            const page = named(view, "page-permissions").item
            verify(page !== null)
            for (const row of ["microphoneRow", "accessibilityRow", "inputMonitoringRow"]) {
                const found = named(page, row)
                tryCompare(named(found, "enable"), "visible", true)
                compare(named(found, "granted").visible, false)
            }
        }

        function test_everySwitchSitsAtTheTrailingEdgeOfItsRow_data() {
            return ["general", "hotkey", "models", "text", "diagnostics"].map(tag => ({tag: tag}))
        }

        // A settings row reads title first, its switch at the card's trailing edge, on every page.
        function test_everySwitchSitsAtTheTrailingEdgeOfItsRow(data) {
            const view = createTemporaryObject(settingsPage, top)
            view.tab = data.tag
            const page = named(view, "page-" + data.tag)
            tryVerify(() => page.item !== null && page.item.visible)
            waitForRendering(view)
            const tracks = shownNamed(page.item, "track")
            verify(tracks.length > 0, "the page shows a switch")
            for (const track of tracks) {
                const card = track.mapToItem(view, track.width, 0).x
                verify(card > view.width - 50,
                       "a switch ends at " + card + " of the page's " + view.width)
            }
        }

        function test_eachTabHasAStackOfItsOwn() {
            const view = createTemporaryObject(settingsPage, top)
            const models = named(view, "stack-models")
            const hotkey = named(view, "stack-hotkey")
            verify(models !== hotkey)
            compare(models.depth, 1)
            models.push(Qt.createQmlObject("import QtQuick; Item {}", models))
            compare(models.depth, 2)
            compare(hotkey.depth, 1)
        }
    }
}
