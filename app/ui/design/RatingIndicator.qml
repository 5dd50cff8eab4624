import QtQuick
import Sayl.Ui

// A rated quality of a model: its symbol and a row of dots, read out as "Speed: 4 of 5".
Row {
    id: root
    property string icon
    property int rating: 0
    property int maxRating: 5
    property string helpText

    spacing: 3
    Accessible.role: Accessible.StaticText
    Accessible.name: ComponentTexts.rating(helpText, rating, maxRating)

    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 9
        color: SaylPalette.inkTertiary
    }
    StarRatingView {
        anchors.verticalCenter: parent.verticalCenter
        rating: root.rating
        maxRating: root.maxRating
    }
}
