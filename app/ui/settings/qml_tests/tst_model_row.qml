import QtQuick
import QtTest
import "qrc:/ui/settings"

Item {
    id: top
    width: 520
    height: 200

    Component {
        id: rowPage
        ModelRow {
            width: 500
            property int selects: 0
            property int downloads: 0
            property int removes: 0
            onSelect: ++selects
            onDownload: ++downloads
            onRemove: ++removes
        }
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

    function base(extra) {
        const model = { internalName: "m", displayName: "Pro English", badge: "", languageSupport: "English",
                        accuracyStars: 4, speedStars: 3, storageSize: "600 MB", whenToUse: "",
                        isDownloaded: false, isSelected: false, isDownloading: false,
                        downloadProgress: 0, isStalled: false, progressText: "" }
        for (const key in extra)
            model[key] = extra[key]
        return model
    }

    TestCase {
        name: "ModelRow"
        when: windowShown

        function test_theAccessoryFollowsTheDownload_data() {
            return [
                { tag: "not downloaded", model: {}, shown: "downloadButton" },
                { tag: "downloading", model: { isDownloading: true, progressText: "45%" }, shown: "downloadProgress" },
                { tag: "downloaded", model: { isDownloaded: true }, shown: "downloadedMark" },
                // A downloaded model that is downloading again shows the progress.
                { tag: "both", model: { isDownloaded: true, isDownloading: true }, shown: "downloadProgress" }
            ]
        }
        function test_theAccessoryFollowsTheDownload(data) {
            const row = createTemporaryObject(rowPage, top, { model: base(data.model) })
            for (const name of ["downloadButton", "downloadProgress", "downloadedMark"])
                compare(named(row, name).visible, name === data.shown, name)
        }

        // At the width the Models page gives a row in the settings window's 580 points, the
        // longest download label beside the longest name and facts leaves every text whole and
        // apart: the label wraps rather than lie over the size.
        function test_theDownloadLabelKeepsClearOfTheFacts_data() {
            return ["Stalled \u2014 waiting for network\u2026", "Retry 4 of 4\u2026", "Preparing\u2026", "45%"]
                .map(text => ({ tag: text, text: text }))
        }
        function test_theDownloadLabelKeepsClearOfTheFacts(data) {
            const row = createTemporaryObject(rowPage, top, { width: 512, model: base({
                displayName: "Nemotron Multilingual Streaming 0.6B", badge: "Live",
                languageSupport: "25 European languages", storageSize: "480 MB",
                isDownloading: true, isStalled: data.text.startsWith("Stalled"),
                progressText: data.text }) })
            waitForRendering(row)
            const label = named(row, "progressText")
            const left = label.mapToItem(row, 0, 0).x
            for (const name of ["modelName", "modelBadge", "storageSize"]) {
                const item = named(row, name)
                const right = item.mapToItem(row, item.width, 0).x
                verify(right <= left, name + " ends at " + right + ", the label starts at " + left)
            }
            verify(label.mapToItem(row, label.width, 0).x <= row.width, "the label fits the row")
            compare(named(label, "shownText").text, data.text)
            compare(named(label, "shownText").truncated, false)
        }

        function test_aClickAnywhereLeftSelectsEvenWhenNotDownloaded() {
            const row = createTemporaryObject(rowPage, top, { model: base({}) })
            waitForRendering(row)
            mouseClick(row, 300, row.height / 2)
            compare(row.selects, 1)
            mouseClick(named(row, "downloadButton"))
            compare(row.downloads, 1)
            compare(row.selects, 1)
        }

        // Rows with a description and without one start their names in the same column.
        function test_theNameStartsInOneColumnWhateverTheRowHolds() {
            const plain = createTemporaryObject(rowPage, top, { model: base({}) })
            const full = createTemporaryObject(rowPage, top, { model: base({
                whenToUse: "Fast and accurate dictation in English and other European languages.",
                badge: "Recommended", displayName: "Pro — All Languages" }) })
            waitForRendering(full)
            const x = row => named(row, "modelName").mapToItem(row, 0, 0).x
            const ring = row => named(row, "selectionRing").mapToItem(row, 0, 0).x
            compare(ring(plain), ring(full))
            compare(x(plain), x(full))
        }

        function test_badgeAndWhenToUseShowOnlyWhenGiven() {
            const plain = createTemporaryObject(rowPage, top, { model: base({}) })
            compare(named(plain, "modelBadge").visible, false)
            compare(named(plain, "whenToUse").visible, false)
            const full = createTemporaryObject(rowPage, top,
                                               { model: base({ badge: "Live", whenToUse: "For long notes." }) })
            compare(named(full, "modelBadge").text, "LIVE")
            compare(named(full, "whenToUse").visible, true)
        }

        function test_theMenuDeletesOnlyDownloadedModels() {
            const fresh = createTemporaryObject(rowPage, top, { model: base({}) })
            waitForRendering(fresh)
            mouseClick(fresh, 100, fresh.height / 2, Qt.RightButton)
            compare(fresh.contextMenu.opened, false)
            const kept = createTemporaryObject(rowPage, top, { model: base({ isDownloaded: true }) })
            waitForRendering(kept)
            mouseClick(kept, 100, kept.height / 2, Qt.RightButton)
            tryCompare(kept.contextMenu, "opened", true)
            compare(kept.contextMenu.count, 1)
            kept.contextMenu.itemAt(0).triggered()
            compare(kept.removes, 1)
            compare(kept.selects, 0)
        }
    }
}
