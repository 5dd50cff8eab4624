import QtQuick
import QtQuick.Shapes

// The glass's rim, drawn over the content: a 1-point line just inside the rounded shape, lit
// from above (white at 22 % at the top fading to 6 % at the bottom). A Rectangle's border takes
// one colour only, so the rim is the ring between the shape and the shape inset by a point,
// filled with the gradient.
Shape {
    id: rim
    property real radius: height / 2

    function roundedOutline(x, y, w, h, r) {
        const c = Math.max(0, Math.min(r, w / 2, h / 2))
        const arc = "A" + c + "," + c + " 0 0 1 "
        return "M" + (x + c) + "," + y + "H" + (x + w - c) + arc + (x + w) + "," + (y + c)
                + "V" + (y + h - c) + arc + (x + w - c) + "," + (y + h)
                + "H" + (x + c) + arc + x + "," + (y + h - c)
                + "V" + (y + c) + arc + (x + c) + "," + y + "Z"
    }

    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: "transparent"
        strokeWidth: 0
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: 0
            y2: rim.height
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.22) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.06) }
        }
        PathSvg {
            path: rim.width > 2 && rim.height > 2
                  ? rim.roundedOutline(0, 0, rim.width, rim.height, rim.radius)
                    + rim.roundedOutline(1, 1, rim.width - 2, rim.height - 2, rim.radius - 1)
                  : ""
        }
    }
}
