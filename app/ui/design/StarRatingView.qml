import QtQuick
import Sayl.Ui

// A row of dots, the first `rating` of `maxRating` filled.
Row {
    id: root
    property int rating: 0
    property int maxRating: 5

    spacing: 2
    Repeater {
        model: Math.max(root.maxRating, 0)
        delegate: Rectangle {
            required property int index
            width: 5
            height: 5
            radius: 2.5
            color: index + 1 <= root.rating ? SaylPalette.accent
                                            : Qt.rgba(0.56, 0.56, 0.58, 0.25)
        }
    }
}
