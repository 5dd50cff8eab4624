import QtQml
import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects as Effects
import Sayl.Ui
import "../design"

// The history: every dictation and note, newest first, searchable, filtered by mode and star,
// starred entries apart and the rest by date. Reads the store and the cleanup settings through
// the window's dictation coordinator; an entry's page goes onto the window's navigation stack.
SaylThemedView {
    id: root
    objectName: "history"
    readonly property string title: qsTr("History")
    // Given by whoever shows the view without a window's services (previews, screenshots).
    property HistoryViewModel viewModel: ownModel

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: 520
    implicitHeight: 640

    // Read here, outside the view model: inside it `modelManager` names its own empty property.
    readonly property QtObject windowModelManager: typeof modelManager !== "undefined" ? modelManager : null

    HistoryViewModel {
        id: ownModel
        coordinator: typeof dictationCoordinator !== "undefined" ? dictationCoordinator : null
        modelManager: root.windowModelManager
    }

    SaylBackdrop {
        anchors.fill: parent
    }

    // The whole page moves up by whatever the window's chrome pushes below the window's bottom.
    WindowChromeOverflowFix {
        objectName: "overflowFix"
        anchors.fill: parent
        // Its size is the page's; the content's own extent would feed back into it.
        implicitWidth: root.width
        implicitHeight: root.height

        Item {
            id: topBar
            anchors.left: parent.left
            anchors.right: parent.right
            height: 48

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                color: SaylPalette.ink
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }

            TextField {
                id: search
                objectName: "search"
                anchors.right: filterButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(240, root.width - 160)
                placeholderText: qsTr("Search")
                text: root.viewModel.searchText
                onTextEdited: root.viewModel.searchText = text
                Accessible.name: qsTr("Search")
                Keys.onDownPressed: list.forceActiveFocus()
            }

            SaylToolButton {
                id: filterButton
                objectName: "filterButton"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                icon.source: Glyphs.glyphImage(root.viewModel.hasActiveFilters
                                               ? "line.3.horizontal.decrease.circle.fill"
                                               : "line.3.horizontal.decrease.circle")
                icon.color: SaylPalette.accent
                display: AbstractButton.IconOnly
                text: qsTr("Filter history")
                ToolTip.visible: hovered
                ToolTip.text: text
                Accessible.name: text
                onClicked: filterMenu.popup(filterButton, 0, filterButton.height)
            }
        }

        Menu {
            id: filterMenu
            objectName: "filterMenu"
            MenuItem {
                text: qsTr("Mode")
                enabled: false
            }
            Instantiator {
                model: root.viewModel.modeFilters
                delegate: SaylMenuItem {
                    required property var modelData
                    text: modelData.title
                    glyph: modelData.glyph
                    checkable: true
                    checked: root.viewModel.modeFilter === modelData.rawValue
                    onTriggered: root.viewModel.modeFilter = modelData.rawValue
                }
                onObjectAdded: (index, object) => filterMenu.insertItem(index + 1, object)
                onObjectRemoved: (index, object) => filterMenu.removeItem(object)
            }
            MenuSeparator {}
            SaylMenuItem {
                objectName: "starredOnly"
                text: qsTr("Starred Only")
                glyph: "star.fill"
                checkable: true
                checked: root.viewModel.showStarredOnly
                onTriggered: root.viewModel.showStarredOnly = !root.viewModel.showStarredOnly
            }
            MenuSeparator {
                visible: root.viewModel.hasActiveFilters
                height: visible ? implicitHeight : 0
            }
            SaylMenuItem {
                objectName: "clearFilters"
                visible: root.viewModel.hasActiveFilters
                height: visible ? implicitHeight : 0
                text: qsTr("Clear Filters")
                glyph: "xmark.circle"
                destructive: true
                onTriggered: root.viewModel.clearFilters()
            }
        }

        Item {
            id: content
            anchors.top: topBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            SaylEmptyState {
                objectName: "emptyState"
                visible: root.viewModel.contentState === "empty"
                anchors.centerIn: parent
                glyph: "sayl.history"
                title: qsTr("Nothing here yet")
                message: qsTr("Hold your hotkey in any app, or record in this window. Each transcript lands here.")
            }

            SaylEmptyState {
                objectName: "noMatch"
                visible: root.viewModel.contentState === "noMatch"
                anchors.centerIn: parent
                glyph: root.viewModel.searchFoundNothing ? "magnifyingglass"
                                                         : "line.3.horizontal.decrease.circle"
                title: root.viewModel.searchFoundNothing
                       ? qsTr("No Results for “%1”").arg(root.viewModel.searchText)
                       : qsTr("No Matching Entries")
                message: root.viewModel.searchFoundNothing ? qsTr("Check the spelling or try a new search.")
                                                           : qsTr("Try clearing the active filters.")
            }

            ListView {
                id: list
                objectName: "list"
                visible: root.viewModel.contentState === "list"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                topMargin: filterBar.visible ? filterBar.height + 4 : 4
                bottomMargin: 12
                clip: true
                focus: true
                model: root.viewModel
                keyNavigationEnabled: true
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: root.title

                section.property: "section"
                section.criteria: ViewSection.FullString
                section.delegate: Item {
                    required property string section
                    width: ListView.view.width
                    height: 30
                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        spacing: 5
                        Image {
                            visible: parent.parent.section === "Starred"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            sourceSize: Qt.size(20, 20)
                            source: visible ? Glyphs.glyphImage("star.fill") : ""
                            layer.enabled: visible
                            layer.effect: Effects.ColorOverlay { color: SaylPalette.inkSecondary }
                        }
                        Text {
                            text: parent.parent.section
                            textFormat: Text.PlainText
                            color: SaylPalette.inkSecondary
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                }

                delegate: Rectangle {
                    id: rowBox
                    required property int index
                    required property string entryId
                    required property string displayText
                    required property bool isDictation
                    required property bool isStarred
                    required property bool isSelected

                    width: ListView.view.width
                    height: rowView.implicitHeight + 12
                    radius: 7
                    color: isSelected ? Qt.rgba(SaylPalette.accent.r, SaylPalette.accent.g, SaylPalette.accent.b, 0.18)
                                      : hover.hovered ? Qt.rgba(SaylPalette.ink.r, SaylPalette.ink.g, SaylPalette.ink.b, 0.05)
                                                      : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: displayText
                    Accessible.selected: isSelected

                    HistoryRow {
                        id: rowView
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        displayText: rowBox.displayText
                        isDictation: rowBox.isDictation
                        isStarred: rowBox.isStarred
                    }

                    HoverHandler { id: hover }

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: mouse => {
                            list.forceActiveFocus()
                            list.currentIndex = rowBox.index
                            if (mouse.button === Qt.RightButton) {
                                root.openContextMenu(rowBox.entryId,
                                                     mapToItem(root, mouse.x, mouse.y))
                                return
                            }
                            root.viewModel.clickRow(rowBox.index, mouse.modifiers & Qt.ControlModifier,
                                                    mouse.modifiers & Qt.ShiftModifier)
                        }
                        onDoubleClicked: {
                            root.viewModel.clickRow(rowBox.index, false, false)
                            root.viewModel.openSelection()
                        }
                    }
                }

                // A right click beside the rows acts on no entry.
                MouseArea {
                    z: -1
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: mouse => root.openContextMenu("", mapToItem(root, mouse.x, mouse.y))
                }

                Keys.onReturnPressed: root.viewModel.openSelection()
                Keys.onEnterPressed: root.viewModel.openSelection()
                Keys.onDeletePressed: root.viewModel.deleteSelection()
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace) {
                        root.viewModel.deleteSelection()
                        event.accepted = true
                    }
                }
                onCurrentIndexChanged: {
                    if (activeFocus && currentIndex >= 0) root.viewModel.clickRow(currentIndex, false, false)
                }
            }

            Rectangle {
                id: filterBar
                objectName: "filterBar"
                visible: root.viewModel.hasActiveFilters && root.viewModel.contentState === "list"
                anchors.left: parent.left
                anchors.right: parent.right
                height: chips.implicitHeight + 12
                // The window's own backdrop colour, a little see-through over the rows scrolling
                // beneath, and a hairline where they pass under it.
                color: Qt.rgba(SaylPalette.canvas.r, SaylPalette.canvas.g, SaylPalette.canvas.b, 0.9)
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: SaylPalette.hairline
                }
                ActiveFilterChipsRow {
                    id: chips
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: root.viewModel.filterChips
                        delegate: FilterChip {
                            required property var modelData
                            objectName: "filterChip"
                            label: modelData.label
                            systemImage: modelData.glyph
                            onRemove: {
                                if (modelData.kind === "mode") root.viewModel.modeFilter = "all"
                                else root.viewModel.showStarredOnly = false
                            }
                        }
                    }
                }
            }
        }
    }

    property var menuTarget: ({})
    // Opens the menu for the row of `entryId` (none: beside the rows) where the click was, at
    // `at` in this view.
    function openContextMenu(entryId, at) {
        menuTarget = viewModel.contextMenu(entryId)
        if (menuTarget.count > 0) contextMenu.popup(at.x, at.y)
    }

    Menu {
        id: contextMenu
        objectName: "contextMenu"
        SaylMenuItem {
            visible: root.menuTarget.canOpen === true
            height: visible ? implicitHeight : 0
            text: qsTr("Open")
            glyph: "doc.text"
            onTriggered: root.viewModel.openEntry(root.menuTarget.entryIds[0])
        }
        SaylMenuItem {
            text: root.menuTarget.copyText || ""
            glyph: "doc.on.doc"
            onTriggered: root.viewModel.copyEntries(root.menuTarget.entryIds)
        }
        SaylMenuItem {
            text: root.menuTarget.starText || ""
            glyph: root.menuTarget.starGlyph || "star"
            onTriggered: root.viewModel.setStarred(root.menuTarget.entryIds, root.menuTarget.starValue)
        }
        SaylMenuItem {
            text: root.menuTarget.deleteText || ""
            glyph: "trash"
            destructive: true
            onTriggered: root.viewModel.requestDeletion(root.menuTarget.ids)
        }
    }

    SaylDialog {
        objectName: "deleteConfirmation"
        anchors.centerIn: parent
        visible: root.viewModel.showDeleteConfirmation
        title: root.viewModel.deleteTitle
        message: root.viewModel.deleteMessage
        actionText: qsTr("Delete")
        destructive: true
        onActionTriggered: root.viewModel.confirmDeletion()
        onRejected: root.viewModel.cancelDeletion()
    }

    // The copy confirmation of the context menu: "Copied", or "Copy failed" in the alert colour.
    Label {
        id: copyToast
        objectName: "copyFeedback"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 22
        visible: false
        text: root.viewModel.copyFeedback
        color: root.viewModel.copyFailed ? SaylPalette.alert : SaylPalette.ink
        padding: 8
        background: Rectangle {
            radius: height / 2
            color: SaylPalette.surface
            border.color: SaylPalette.hairline
        }
        Timer {
            id: toastTimer
            interval: 1500
            onTriggered: copyToast.visible = false
        }
        Connections {
            target: root.viewModel
            function onCopyFeedbackChanged() {
                copyToast.visible = true
                toastTimer.restart()
            }
        }
    }

    Component {
        id: detailPage
        TranscriptionDetailView {
            StackView.onRemoved: root.viewModel.closeDetail()
        }
    }

    // Without a window's navigation stack (a preview), the page covers the list instead.
    Loader {
        id: localDetail
        anchors.fill: parent
        active: false
        sourceComponent: detailPage
    }

    Connections {
        target: root.viewModel
        function onDetailChanged() {
            const detail = root.viewModel.detail
            if (!detail) return
            const stack = root.StackView.view
            if (stack) {
                const page = stack.push(detailPage, { detail: detail })
                // Leaves only while it is the page on top: a second request, or one after the
                // user went back, takes no other page with it.
                page.leave = () => {
                    if (stack.currentItem === page) stack.pop()
                }
            } else {
                localDetail.active = true
                localDetail.item.detail = detail
                localDetail.item.leave = () => {
                    localDetail.active = false
                    root.viewModel.closeDetail()
                }
            }
        }
    }
}
