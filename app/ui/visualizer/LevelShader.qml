import QtQuick

// A colour style's frame: its shader over the whole display, fed by the display's engine.
ShaderEffect {
    property string style
    property vector2d size: Qt.vector2d(width, height)
    property real time
    property real level
    property real pulse
    property real aux
    property real flow
    property real onsetCount
    property vector4d onsets0
    property vector4d onsets1
    property vector4d onsets2
    property vector4d onsets3
    property vector4d onsets4
    property vector4d onsets5
    property vector4d onsets6
    property vector4d onsets7
    property vector4d onsets8

    Accessible.ignored: true
    blending: true
    fragmentShader: style.length > 0 ? "qrc:/ui/visualizer/shaders/" + style + ".frag.qsb" : ""
}
